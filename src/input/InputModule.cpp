/*
 * Registers no input commands; creating and closing simply report success.
 */
#include "input/InputModule.h"

namespace trevok {

void input_register(RegisterSymbolFn) {}

bool input_create() { return true; }

bool input_close() { return true; }

}  // namespace trevok
