#include "graphics/GraphicsModule.h"

namespace trevok {

void graphics_register(RegisterSymbolFn) {}

bool graphics_create() { return true; }

bool graphics_close() { return true; }

}  // namespace trevok
