// The bank command module.
#pragma once

#include "runtime/CommandModule.h"

namespace trevok {

// The "bank" module: its commands, and its creation and closing in a run.
CommandModule bankModule();

}  // namespace trevok
