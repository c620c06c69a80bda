/*
 * Registers no commands; its create and close steps do nothing but report success.
 */
#include "io/FileSystemModule.h"

namespace trevok {

void filesystem_register(RegisterSymbolFn) {}

bool filesystem_create() { return true; }

bool filesystem_close() { return true; }

}  // namespace trevok
