// The filesystem command module.
#pragma once

#include "runtime/CommandModule.h"

namespace trevok {

// The "filesystem" module: its commands, and its creation and closing in a run.
CommandModule fileSystemModule();

}  // namespace trevok
