/*
 * Registers no symbols and keeps no state, so creating and closing succeed without work.
 */
#include "language/StringModule.h"

namespace trevok {

void string_register(RegisterSymbolFn) {}

bool string_create() { return true; }

bool string_close() { return true; }

}  // namespace trevok
