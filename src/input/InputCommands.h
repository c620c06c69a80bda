// The input command module.
#pragma once

#include "runtime/CommandModule.h"

namespace trevok {

// The "input" module: its commands, and its creation and closing in a run.
CommandModule inputModule();

}  // namespace trevok
