// The sockets command module: registration, creation at the start of a run and
// closing at its end.
#pragma once

#include "runtime/CommandRegistry.h"

namespace trevok {

void sockets_register(RegisterSymbolFn registerSymbol);
bool sockets_create();
bool sockets_close();

}  // namespace trevok
