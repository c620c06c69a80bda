// trevok-grammar OUT.json: writes the TextMate grammar of Trevok BASIC that
// editors colour programs with. The command names come from the runtime's
// registry and the keywords from the lexer, so the grammar never drifts from
// what the compiler knows.
#include "BasicCompiler.h"
#include "basic/Lexer.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <set>

namespace {

using json = nlohmann::json;
using trevok::basic::keywords;

// A case-insensitive pattern matching any of the words whole.
std::string wordsPattern(const std::vector<std::string>& words) {
    // For the words if and then this gives (?i)\b(if|then)\b[%#$]?, so a type suffix is coloured
    // together with its word. Words go in unescaped and must therefore be free of regex
    // metacharacters.
    std::string pattern = "(?i)\\b(";
    for (size_t i = 0; i < words.size(); ++i) pattern += (i ? "|" : "") + words[i];
    return pattern + ")\\b[%#$]?";
}

// Keeps only the words of the group that the lexer also knows, in the lexer's order. A word listed
// in a group but absent from the lexer is silently left out of the grammar.
std::vector<std::string> keywordsIn(const std::set<std::string>& group) {
    std::vector<std::string> words;
    for (const char* keyword : keywords())
        if (group.count(keyword)) words.emplace_back(keyword);
    return words;
}

json grammar() {
    const std::set<std::string> control = {
        "if",    "then",    "else", "elseif", "endif", "end",    "select", "case",
        "for",   "to",      "step", "next",   "each",  "while",  "wend",   "repeat",
        "until", "forever", "exit", "goto",   "gosub", "return", "include"};
    const std::set<std::string> operators = {"and", "or",  "xor",    "not",   "mod",    "shl",
                                             "shr", "sar", "bitand", "bitor", "bitxor", "bitnot"};
    const std::set<std::string> constants = {"true", "false", "null"};
    const std::set<std::string> conversions = {"abs", "sgn",    "int",   "float",
                                               "str", "handle", "object"};
    // Declarations are whatever keywords remain, so a keyword newly added to the lexer lands here
    // until it is put in one of the groups above. 'rem' and 'function' are left out because the
    // comment and function patterns colour them.
    std::set<std::string> declarations;
    for (const char* keyword : keywords())
        if (!control.count(keyword) && !operators.count(keyword) && !constants.count(keyword) &&
            !conversions.count(keyword) && std::string(keyword) != "rem" &&
            std::string(keyword) != "function")
            declarations.insert(keyword);

    std::vector<std::string> commands;
    for (const std::string& name : trevok::basic::runtimeBuiltins().names())
        commands.push_back(name);

    // A braced list becomes a JSON object when each element is a pair starting with a string, and
    // an array otherwise; that is how the 'patterns' lists turn into arrays of objects. The
    // lookbehind in the binary pattern keeps the % suffix of a name from starting a number, as in
    // a%101. The closing quote of a string is optional, so an unfinished string is coloured to the
    // end of its line.
    json repository = {
        {"comment",
         {{"patterns",
           {{{"name", "comment.line.apostrophe.trevokbasic"}, {"match", "'.*$"}},
            {{"name", "comment.line.rem.trevokbasic"}, {"match", "(?i)\\brem\\b.*$"}}}}}},
        {"string", {{"name", "string.quoted.double.trevokbasic"}, {"match", "\"[^\"]*\"?"}}},
        {"number",
         {{"patterns",
           {{{"name", "constant.numeric.hex.trevokbasic"}, {"match", "\\$[0-9A-Fa-f]+\\b"}},
            {{"name", "constant.numeric.binary.trevokbasic"}, {"match", "(?<![\\w%#$])%[01]+\\b"}},
            {{"name", "constant.numeric.trevokbasic"},
             {"match", "(?<![\\w])(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"}}}}}},
        {"function",
         {{"match", "(?i)\\b(function)\\s+([A-Za-z_]\\w*[%#$]?)"},
          {"captures",
           {{"1", {{"name", "storage.type.function.trevokbasic"}}},
            {"2", {{"name", "entity.name.function.trevokbasic"}}}}}}},
        {"label", {{"name", "entity.name.label.trevokbasic"}, {"match", "^\\s*\\.[A-Za-z_]\\w*"}}},
        {"control",
         {{"name", "keyword.control.trevokbasic"}, {"match", wordsPattern(keywordsIn(control))}}},
        {"operator-word",
         {{"name", "keyword.operator.word.trevokbasic"},
          {"match", wordsPattern(keywordsIn(operators))}}},
        {"constant",
         {{"name", "constant.language.trevokbasic"},
          {"match", wordsPattern(keywordsIn(constants))}}},
        {"conversion",
         {{"name", "support.function.builtin.trevokbasic"},
          {"match", wordsPattern(keywordsIn(conversions))}}},
        {"declaration",
         {{"name", "storage.type.trevokbasic"}, {"match", wordsPattern(keywordsIn(declarations))}}},
        {"command", {{"name", "support.function.trevokbasic"}, {"match", wordsPattern(commands)}}},
        {"operator", {{"name", "keyword.operator.trevokbasic"}, {"match", "<>|<=|>=|[-+*/^=<>]"}}},
    };
    // The order matters: a TextMate grammar takes the leftmost match, and among matches starting
    // at the same place the pattern listed first. A word that is both a conversion and a command
    // is thus coloured as a conversion. An apostrophe inside a string starts no comment, because
    // the string match begins earlier and consumes it. Each name here must be a key of the
    // repository.
    json patterns = json::array();
    for (const char* part :
         {"comment", "string", "function", "label", "number", "control", "operator-word",
          "constant", "conversion", "declaration", "command", "operator"})
        patterns.push_back({{"include", std::string("#") + part}});
    return {{"name", "Trevok BASIC"},
            {"scopeName", "source.trevokbasic"},
            {"fileTypes", {"tb"}},
            {"patterns", patterns},
            {"repository", repository}};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: trevok-grammar OUT.json\n");
        return 3;
    }
    // A failed open needs no check of its own: the stream stays in its failed state, the write
    // does nothing, and the flush test below reports it.
    std::ofstream out(argv[1], std::ios::trunc);
    out << grammar().dump(2) << "\n";
    // Flushing forces buffered text out before the check, so a write error such as a full disk
    // gives status 1 instead of passing unnoticed in the destructor.
    if (!out.flush()) {
        std::fprintf(stderr, "trevok-grammar: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
