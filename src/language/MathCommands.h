// The math command module.
#pragma once

#include "runtime/CommandModule.h"

namespace trevok {

// The "math" module: its commands, and its creation and closing in a run.
CommandModule mathModule();

// The random generator's state (for tests and diagnostics).
int32_t randomGeneratorState();

}  // namespace trevok
