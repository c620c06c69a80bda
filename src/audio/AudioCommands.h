// The audio command module.
#pragma once

#include "runtime/CommandModule.h"

namespace trevok {

// The "audio" module: its commands, and its creation and closing in a run.
CommandModule audioModule();

}  // namespace trevok
