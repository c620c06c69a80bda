// The set-up dialog "Start Multiplayer Game", drawn in the application window.
#pragma once

#include "net/MultiplayState.h"

#include <cstdint>

namespace trevok {

// Runs the dialog until the player creates a game (2), joins one (1) or
// cancels (0); a game made or joined is left open in `state.netGame`.
int32_t runSetupDialog(MultiplayState& state);

}  // namespace trevok
