// The graphics command module.
#pragma once

#include "runtime/CommandModule.h"

namespace trevok {

// The "graphics" module: its commands, and its creation and closing in a run.
CommandModule graphicsModule();

}  // namespace trevok
