// The sockets command module: host name lookup, UDP datagram streams, TCP
// client streams and TCP servers.
#pragma once

#include "runtime/CommandModule.h"

#include <cstddef>
#include <cstdint>

namespace trevok {

// The "sockets" module: its commands, and its creation and closing in a run.
CommandModule socketsModule();

// The port a live TCP server listens on (0 if the handle is none): servers
// made on port 0 get theirs from the system, and programs have no command
// to ask for it.
int32_t tcpServerPort(uint32_t server);
// How many accepted streams of a live server are still open.
size_t tcpServerOpenStreams(uint32_t server);

}  // namespace trevok
