// The graphics command module: registration, creation at the start of a run and
// closing at its end.
#pragma once

#include "runtime/CommandRegistry.h"

namespace trevok {

void graphics_register(RegisterSymbolFn registerSymbol);
bool graphics_create();
bool graphics_close();

}  // namespace trevok
