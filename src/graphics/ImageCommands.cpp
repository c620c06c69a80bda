#include "graphics/GraphicsState.h"
namespace trevok {
void registerImageCommands(RegisterSymbolFn) {}
}
