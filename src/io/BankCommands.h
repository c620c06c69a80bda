// The bank command module: registration, creation at the start of a run and
// closing at its end.
#pragma once

#include "runtime/CommandRegistry.h"

namespace trevok {

void bank_register(RegisterSymbolFn registerSymbol);
bool bank_create();
bool bank_close();

}  // namespace trevok
