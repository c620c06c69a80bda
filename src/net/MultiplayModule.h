// The multiplay command module: registration, creation at the start of a run and
// closing at its end.
#pragma once

#include "runtime/CommandRegistry.h"

namespace trevok {

void multiplay_register(RegisterSymbolFn registerSymbol);
bool multiplay_create();
bool multiplay_close();

}  // namespace trevok
