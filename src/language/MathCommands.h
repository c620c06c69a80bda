// The math command module: registration, creation at the start of a run and
// closing at its end.
#pragma once

#include "runtime/CommandRegistry.h"

namespace trevok {

void math_register(RegisterSymbolFn registerSymbol);
bool math_create();
bool math_close();

// The random generator's state (for tests and diagnostics).
int32_t randomGeneratorState();

}  // namespace trevok
