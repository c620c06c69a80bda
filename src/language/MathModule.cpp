/*
 * Registers no commands, and its create and close simply report success.
 */
#include "language/MathModule.h"

namespace trevok {

void math_register(RegisterSymbolFn) {}

bool math_create() { return true; }

bool math_close() { return true; }

}  // namespace trevok
