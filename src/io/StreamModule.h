// The stream command module: registration, creation at the start of a run and
// closing at its end.
#pragma once

#include "runtime/CommandRegistry.h"

namespace trevok {

void stream_register(RegisterSymbolFn registerSymbol);
bool stream_create();
bool stream_close();

}  // namespace trevok
