// Writes the module SDK's C header of every registered entry: each command
// and support routine declared with its C types under its link name, each
// data symbol (type tag words) as an extern word.
//
//   trevok-sdk-header OUTPUT
#include "runtime/CommandRegistry.h"

#include <cctype>
#include <cstdio>
#include <fstream>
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
        "auto", "bool", "break", "case", "char", "class", "const", "continue", "default", "delete",
        "do", "double", "else", "enum", "extern", "float", "for", "friend", "goto", "if", "inline",
        "int", "long", "new", "operator", "private", "protected", "public", "register", "restrict",
        "return", "short", "signed", "sizeof", "static", "struct", "switch", "template", "this",
        "throw", "try", "typedef", "union", "unsigned", "using", "virtual", "void", "volatile",
        "while"};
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
        std::string parameter = std::string(cTypeOfSignatureChar(type)) + " " + parameterName(rest.substr(0, end));
        rest.remove_prefix(end);
        if (!rest.empty() && rest.front() == '=') {
            size_t next = 1;
            while (next < rest.size() && rest[next] != '%' && rest[next] != '#' && rest[next] != '$') ++next;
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
    std::string declaration = std::string(cTypeOfCode(types.empty() ? 'v' : types.front(), false)) + " " +
                              entry.signature + "(";
    for (size_t i = 1; i < types.size(); ++i)
        declaration += (i > 1 ? ", " : "") + std::string(cTypeOfCode(types[i], true)) + " a" + std::to_string(i);
    return declaration + (types.size() <= 1 ? "void)" : ")");
}

std::string declarationOf(const RegistryEntry& entry) {
    std::string link = trevok::linkName(entry.signature);
    if (!entry.handler.invoke)
        return "extern const int " + std::string(entry.signature) + " __asm__(\"" + link + "\");";
    std::string head = entry.signature[0] == '_' ? supportDeclaration(entry) : commandDeclaration(entry.signature);
    return head + " __asm__(\"" + link + "\");";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: trevok-sdk-header OUTPUT\n", stderr);
        return 2;
    }
    trevok::CommandRegistry& registry = trevok::CommandRegistry::instance();
    registry.fill();
    std::ostringstream out;
    out << "/* Every command and support routine of the Trevok runtime, under the\n"
           "   link names modules import them by. Generated from the runtime's\n"
           "   registry at build time; do not edit. */\n"
           "#ifndef TREVOK_COMMANDS_H\n#define TREVOK_COMMANDS_H\n\n"
           "typedef struct trString trString;\n\n"
           "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n";
    for (const RegistryEntry& entry : registry.entries())
        out << "/* " << entry.signature << " */\n" << declarationOf(entry) << "\n";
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
