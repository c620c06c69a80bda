// The graphics command module: registration of every command file, and the
// module's state made with the default 400 x 300 window at the start of a
// run and closed at its end.
#include "graphics/GraphicsCommands.h"

#include "graphics/GraphicsState.h"
#include "runtime/Run.h"

namespace trevok {

void graphics_register(RegisterSymbolFn reg) {
    display_register(reg);
    canvas_register(reg);
    image_register(reg);
    transform_register(reg);
    text_register(reg);
    console_register(reg);
}

bool graphics_create() {
    Run* run = Run::current();
    if (!run || !run->host()) return false;
    GraphicsState* state = run->emplace<GraphicsState>();
    if (!openDefaultDisplay(*run, *state)) {
        run->close<GraphicsState>();
        return false;
    }
    return true;
}

bool graphics_close() {
    Run* run = Run::current();
    GraphicsState* state = run ? run->find<GraphicsState>() : nullptr;
    if (!state) return true;
    if (state->device) freeAllImages();
    closeDisplay(*state, *run->host());
    run->close<GraphicsState>();
    return true;
}

CommandModule graphicsModule() {
    return plainModule("graphics", graphics_register, graphics_create, graphics_close);
}

}  // namespace trevok
