// The front end as one call: parse a program and the files it includes,
// check it against the runtime's commands, and answer its tree, every
// diagnostic and the symbols it declares. Used by the compiler and by tools
// that only need to understand a program (an editor's language server).
#pragma once

#include "basic/Ast.h"
#include "basic/Builtins.h"

#include <memory>

namespace trevok::basic {

struct FrontEndResult {
    std::unique_ptr<Program> program;  // always set; complete only when there are no diagnostics
    std::vector<Diagnostic> diagnostics;
    std::vector<Symbol> symbols;
    bool ok() const { return diagnostics.empty(); }
};

FrontEndResult checkSources(const std::string& mainName, const FileReader& reader,
                            const BuiltinTable& builtins);

// A reader over files held in memory, by name.
FileReader memoryReader(std::map<std::string, std::string> files);

}  // namespace trevok::basic
