// Builds the syntax tree of a program from its main file and the files it
// includes. Reports every syntax error it meets and goes on at the next line.
#pragma once

#include "basic/Ast.h"

namespace trevok::basic {

// Parses `mainName` (read through `reader`) and its includes into `program`.
void parseProgram(const std::string& mainName, const FileReader& reader, Program& program,
                  Diagnostics& diagnostics);

}  // namespace trevok::basic
