// The filesystem command module: registration, creation at the start of a run and
// closing at its end.
#pragma once

#include "runtime/CommandRegistry.h"

namespace trevok {

void filesystem_register(RegisterSymbolFn registerSymbol);
bool filesystem_create();
bool filesystem_close();

}  // namespace trevok
