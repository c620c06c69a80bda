// Writes the module SDK's C header of every registered entry: each command
// and support routine declared with its C types under its link name, each
// data symbol (type tag words) as an extern word, each with a comment of
// what it does (from the notes file), what it returns and which strings it
// consumes (from its signature).
//
//   trevok-sdk-header OUTPUT NOTES
#include "runtime/CommandRegistry.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using trevok::RegistryEntry;

// Pointer parameters take any address, constant texts and descriptors alike.
const char* cTypeOfCode(char code, bool parameter) {
    switch (code) {
        case 'v': return "void";
        case 'i': return "int";
        case 'u': return "unsigned int";
        case 'f': return "float";
        case 's': return "trString*";
        default: return parameter ? "const void*" : "void*";
    }
}

const char* cTypeOfSignatureChar(char type) {
    switch (type) {
        case '%': return "int";
        case '#': return "float";
        case '$': return "trString*";
        default: return "void";
    }
}

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Parameter names that C or C++ reserve get a trailing underscore.
std::string parameterName(std::string_view name) {
    static const std::set<std::string_view> reserved = {
        "auto",     "bool",     "break",    "case",     "char",    "class",     "const",
        "continue", "default",  "delete",   "do",       "double",  "else",      "enum",
        "extern",   "float",    "for",      "friend",   "goto",    "if",        "inline",
        "int",      "long",     "new",      "operator", "private", "protected", "public",
        "register", "restrict", "return",   "short",    "signed",  "sizeof",    "static",
        "struct",   "switch",   "template", "this",     "throw",   "try",       "typedef",
        "union",    "unsigned", "using",    "virtual",  "void",    "volatile",  "while"};
    std::string text(name);
    return reserved.count(name) ? text + "_" : text;
}

// "%LoadFont$fontname%height=12" -> int LoadFont(trString* fontname, int height /* =12 */)
std::string commandDeclaration(std::string_view signature) {
    std::string result = "void";
    if (!signature.empty() && !isNameChar(signature.front())) {
        result = cTypeOfSignatureChar(signature.front());
        signature.remove_prefix(1);
    }
    size_t nameEnd = 0;
    while (nameEnd < signature.size() && isNameChar(signature[nameEnd])) ++nameEnd;
    std::string declaration = result + " " + std::string(signature.substr(0, nameEnd)) + "(";
    std::string_view rest = signature.substr(nameEnd);
    bool first = true;
    while (!rest.empty()) {
        char type = rest.front();
        rest.remove_prefix(1);
        size_t end = 0;
        while (end < rest.size() && isNameChar(rest[end])) ++end;
        std::string parameter =
            std::string(cTypeOfSignatureChar(type)) + " " + parameterName(rest.substr(0, end));
        rest.remove_prefix(end);
        if (!rest.empty() && rest.front() == '=') {
            size_t next = 1;
            while (next < rest.size() && rest[next] != '%' && rest[next] != '#' &&
                   rest[next] != '$')
                ++next;
            parameter += " /* " + std::string(rest.substr(0, next)) + " */";
            rest.remove_prefix(next);
        }
        declaration += (first ? "" : ", ") + parameter;
        first = false;
    }
    return declaration + (first ? "void)" : ")");
}

// Support routines carry no parameter list: their C types come from the
// native function the entry was registered with.
std::string supportDeclaration(const RegistryEntry& entry) {
    std::string_view types = entry.handler.types ? entry.handler.types : "";
    std::string declaration = std::string(cTypeOfCode(types.empty() ? 'v' : types.front(), false)) +
                              " " + entry.signature + "(";
    for (size_t i = 1; i < types.size(); ++i)
        declaration += (i > 1 ? ", " : "") + std::string(cTypeOfCode(types[i], true)) + " a" +
                       std::to_string(i);
    return declaration + (types.size() <= 1 ? "void)" : ")");
}

// "NAME  text" lines; # starts a comment.
std::map<std::string, std::string> readNotes(const char* path) {
    std::map<std::string, std::string> notes;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        size_t gap = line.find("  ");
        if (gap != std::string::npos) notes[line.substr(0, gap)] = line.substr(gap + 2);
    }
    return notes;
}

// The string parameters of a command's signature, by name.
std::vector<std::string> stringParameters(std::string_view signature) {
    std::vector<std::string> names;
    if (!signature.empty() && !isNameChar(signature.front())) signature.remove_prefix(1);
    for (size_t at = signature.find('$'); at != std::string_view::npos;
         at = signature.find('$', at + 1)) {
        size_t end = at + 1;
        while (end < signature.size() && isNameChar(signature[end])) ++end;
        names.emplace_back(signature.substr(at + 1, end - at - 1));
    }
    return names;
}

// What the entry does, then the ownership of the strings it takes and gives.
std::string commentOf(const RegistryEntry& entry, const std::map<std::string, std::string>& notes) {
    std::string signature = entry.signature;
    std::string comment = "/* " + signature;
    auto note = notes.find(trevok::commandName(signature));
    if (note != notes.end()) comment += "\n   " + note->second;
    if (signature[0] != '_') {
        if (signature[0] == '$') comment += "\n   Returns a new string, the caller's.";
        auto strings = stringParameters(signature);
        if (!strings.empty()) {
            comment += "\n   Consumes ";
            for (size_t i = 0; i < strings.size(); ++i)
                comment += (i == 0 ? "" : i + 1 == strings.size() ? " and " : ", ") + strings[i];
            comment += ".";
        }
    }
    return comment + " */";
}

std::string declarationOf(const RegistryEntry& entry) {
    std::string link = trevok::linkName(entry.signature);
    if (!entry.handler.invoke)
        return "extern const int " + std::string(entry.signature) + " __asm__(\"" + link + "\");";
    std::string head =
        entry.signature[0] == '_' ? supportDeclaration(entry) : commandDeclaration(entry.signature);
    return head + " __asm__(\"" + link + "\");";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: trevok-sdk-header OUTPUT NOTES\n", stderr);
        return 2;
    }
    auto notes = readNotes(argv[2]);
    trevok::CommandRegistry& registry = trevok::CommandRegistry::instance();
    registry.fill();
    std::ostringstream out;
    out << "/* Every command and support routine of the Trevok runtime, under the\n"
           "   link names modules import them by. Generated from the runtime's\n"
           "   registry at build time; do not edit.\n\n"
           "   Each comment gives the signature (% int, # float, $ string; a leading\n"
           "   one is the result; =N a default, which C must still pass), what the\n"
           "   entry does, and what happens to strings: every string argument is\n"
           "   CONSUMED (do not use or pass the value again) and a returned string is\n"
           "   the caller's (see trevok/module.h). Support routines (_tr...) take and\n"
           "   give strings as their note says. */\n"
           "#ifndef TREVOK_COMMANDS_H\n#define TREVOK_COMMANDS_H\n\n"
           "typedef struct trString trString;\n\n"
           "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n";
    for (const RegistryEntry& entry : registry.entries()) {
        out << commentOf(entry, notes) << "\n" << declarationOf(entry) << "\n";
        if (!notes.count(trevok::commandName(entry.signature)))
            std::fprintf(stderr, "trevok-sdk-header: %s has no note in %s\n", entry.signature,
                         argv[2]);
    }
    out << "\n#ifdef __cplusplus\n}\n#endif\n\n#endif\n";
    registry.clear();

    // Rewrite only on change, so modules rebuild only when an entry changed.
    std::string text = out.str();
    std::ifstream existing(argv[1], std::ios::binary);
    std::stringstream current;
    current << existing.rdbuf();
    if (existing && current.str() == text) return 0;
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << text;
    return file.flush() ? 0 : 1;
}
