// The multiplay command module: networked games of several machines, their
// players and the typed text messages between them.
#pragma once

#include "runtime/CommandModule.h"

#include <cstddef>

namespace trevok {

// The "multiplay" module: its commands, and its creation and closing in a run.
CommandModule netGameModule();

// The sizes of the message buffers of the run in progress (0 outside one):
// they grow with the largest message sent and received.
size_t multiplaySendBufferSize();
size_t multiplayReceiveBufferSize();

}  // namespace trevok
