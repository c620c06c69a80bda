#include "graphics/GraphicsState.h"
namespace trevok {
void registerTransformCommands(RegisterSymbolFn) {}
}
