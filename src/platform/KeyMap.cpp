/*
 * Translates the scancodes listed in one switch into key numbers; any other scancode gives 0, a
 * number that none of the listed keys uses.
 */
#include "platform/KeyMap.h"

#include <SDL.h>

namespace trevok::platform {

int32_t keyNumberFromScancode(int32_t sdlScancode) {
    switch (sdlScancode) {
        case SDL_SCANCODE_ESCAPE: return 1;
        case SDL_SCANCODE_RETURN: return 28;
        case SDL_SCANCODE_SPACE: return 57;
        case SDL_SCANCODE_UP: return 200;
        case SDL_SCANCODE_LEFT: return 203;
        case SDL_SCANCODE_RIGHT: return 205;
        case SDL_SCANCODE_DOWN: return 208;
        default: return 0;
    }
}

}  // namespace trevok::platform
