/*
 * Runs the parser and then the checker over one tree and one list of diagnostics, so the checker
 * still works on whatever the parser could build after syntax errors. memoryReader answers a
 * reader that owns its map of files.
 */
#include "basic/FrontEnd.h"

#include "basic/Checker.h"
#include "basic/Parser.h"

#include <algorithm>

namespace trevok::basic {

FrontEndResult checkSources(const std::string& mainName, const FileReader& reader,
                            const BuiltinTable& builtins) {
    FrontEndResult result;
    result.program = std::make_unique<Program>();
    Diagnostics diagnostics;
    parseProgram(mainName, reader, *result.program, diagnostics);
    checkProgram(*result.program, builtins, diagnostics, result.symbols);
    result.diagnostics = diagnostics.list();
    // Parser errors come before checker errors in the list; sorting mixes them by file, line and
    // column, and errors at the same place keep their order.
    std::stable_sort(result.diagnostics.begin(), result.diagnostics.end(),
                     [](const Diagnostic& a, const Diagnostic& b) {
                         if (a.pos.file != b.pos.file) return a.pos.file < b.pos.file;
                         if (a.pos.line != b.pos.line) return a.pos.line < b.pos.line;
                         return a.pos.column < b.pos.column;
                     });
    return result;
}

FileReader memoryReader(std::map<std::string, std::string> files) {
    return [files = std::move(files)](const std::string& name) -> std::optional<std::string> {
        auto found = files.find(name);
        if (found == files.end()) return std::nullopt;
        return found->second;
    };
}

}  // namespace trevok::basic
