// The string command module: registration, creation at the start of a run and
// closing at its end.
#pragma once

#include "runtime/CommandRegistry.h"

namespace trevok {

void string_register(RegisterSymbolFn registerSymbol);
bool string_create();
bool string_close();

}  // namespace trevok
