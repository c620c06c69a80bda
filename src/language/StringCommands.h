// The string command module.
#pragma once

#include "runtime/CommandModule.h"

namespace trevok {

// The "string" module: its commands, and its creation and closing in a run.
// Registering its entries also adds its host routines: __trStrMidOf,
// __trStrLeftOf and __trStrRightOf take a string variable's address where
// Mid, Left and Right take its loaded copy.
CommandModule stringModule();

}  // namespace trevok
