/*
 * Registers no symbols; creating and closing do nothing and succeed.
 */
#include "net/MultiplayModule.h"

namespace trevok {

void multiplay_register(RegisterSymbolFn) {}

bool multiplay_create() { return true; }

bool multiplay_close() { return true; }

}  // namespace trevok
