// The basic command module.
#pragma once

#include "runtime/CommandModule.h"

namespace trevok {

// The "basic" module: its commands, and its creation and closing in a run.
CommandModule basicModule();

}  // namespace trevok
