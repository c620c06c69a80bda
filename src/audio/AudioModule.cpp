/*
 * Module hooks that register no symbols and report success unconditionally.
 */
#include "audio/AudioModule.h"

namespace trevok {

void audio_register(RegisterSymbolFn) {}

bool audio_create() { return true; }

bool audio_close() { return true; }

}  // namespace trevok
