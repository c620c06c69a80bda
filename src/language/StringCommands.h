// The string command module.
#pragma once

#include "runtime/CommandModule.h"

namespace trevok {

// The "string" module: its commands, and its creation and closing in a run.
CommandModule stringModule();

}  // namespace trevok
