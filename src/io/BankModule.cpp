/*
 * Registers no commands; creating and closing simply report success.
 */
#include "io/BankModule.h"

namespace trevok {

void bank_register(RegisterSymbolFn) {}

bool bank_create() { return true; }

bool bank_close() { return true; }

}  // namespace trevok
