// Resolves every name of a parsed program, gives every expression its kind,
// checks every statement, and lays out what the back end emits (C names,
// field indexes, data table, label numbers). Reports every mistake.
#pragma once

#include "basic/Ast.h"
#include "basic/Builtins.h"

namespace trevok::basic {

// Checks `program` against the runtime's commands; fills `symbols` with what
// the program declares.
void checkProgram(Program& program, const BuiltinTable& builtins, Diagnostics& diagnostics,
                  std::vector<Symbol>& symbols);

}  // namespace trevok::basic
