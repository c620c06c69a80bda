// The audio command module: registration, creation at the start of a run and
// closing at its end.
#pragma once

#include "runtime/CommandRegistry.h"

namespace trevok {

void audio_register(RegisterSymbolFn registerSymbol);
bool audio_create();
bool audio_close();

}  // namespace trevok
