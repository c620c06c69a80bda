// The set-up dialog "Start Multiplayer Game", drawn in the application window.
#pragma once

#include "net/NetGameState.h"

#include <cstdint>

namespace trevok {

// Runs the dialog until the player creates a game (2), joins one (1) or
// cancels (0); a game made or joined is left open in `state.netGame`.
// `programEnding` is set when the window asked the program to end meanwhile
// (the dialog then ends as if cancelled).
int32_t runSetupDialog(NetGameState& state, bool& programEnding);

}  // namespace trevok
