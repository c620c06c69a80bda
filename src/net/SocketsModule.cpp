/*
 * Lifecycle hooks that register nothing and report success for creation and closing.
 */
#include "net/SocketsModule.h"

namespace trevok {

void sockets_register(RegisterSymbolFn) {}

bool sockets_create() { return true; }

bool sockets_close() { return true; }

}  // namespace trevok
