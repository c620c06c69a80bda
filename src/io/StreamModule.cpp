/*
 * Adds no commands to the registry; creating and closing succeed without any work.
 */
#include "io/StreamModule.h"

namespace trevok {

void stream_register(RegisterSymbolFn) {}

bool stream_create() { return true; }

bool stream_close() { return true; }

}  // namespace trevok
