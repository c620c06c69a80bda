// The basic command module: registration, creation at the start of a run and
// closing at its end.
#pragma once

#include "runtime/CommandRegistry.h"

namespace trevok {

void basic_register(RegisterSymbolFn registerSymbol);
bool basic_create();
bool basic_close();

}  // namespace trevok
