// The input command module: registration, creation at the start of a run and
// closing at its end.
#pragma once

#include "runtime/CommandRegistry.h"

namespace trevok {

void input_register(RegisterSymbolFn registerSymbol);
bool input_create();
bool input_close();

}  // namespace trevok
