// The key map: SDL's scancodes become the key numbers programs take
// (the SDK's header names them), the same on every layout.
#include "platform/input/KeyMap.h"
#include "trevok/keys.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <utility>

namespace trevok::testing {
namespace {

// Checks keyNumberFromScancode against a table that pairs SDL scancodes with the key numbers
// programs should receive. One loop walks the table, then two more calls probe values just outside
// SDL's range. No row depends on another, so rows can be added or reordered freely.
TEST(KeyNumbers, SdlScancodesMapToClassicScanCodes) {
    // The last two rows cover keys without a number: F20 is a real SDL scancode, yet it gives 0
    // just as SDL_SCANCODE_UNKNOWN does. A caller can therefore read 0 as "no key".
    const std::pair<SDL_Scancode, int32_t> cases[] = {
        {SDL_SCANCODE_ESCAPE, TREVOK_KEY_ESCAPE},
        {SDL_SCANCODE_1, TREVOK_KEY_1},
        {SDL_SCANCODE_0, TREVOK_KEY_0},
        {SDL_SCANCODE_BACKSPACE, TREVOK_KEY_BACKSPACE},
        {SDL_SCANCODE_Q, TREVOK_KEY_Q},
        {SDL_SCANCODE_RETURN, TREVOK_KEY_ENTER},
        {SDL_SCANCODE_LCTRL, TREVOK_KEY_LEFT_CONTROL},
        {SDL_SCANCODE_A, TREVOK_KEY_A},
        {SDL_SCANCODE_LSHIFT, TREVOK_KEY_LEFT_SHIFT},
        {SDL_SCANCODE_Z, TREVOK_KEY_Z},
        {SDL_SCANCODE_M, TREVOK_KEY_M},
        {SDL_SCANCODE_RSHIFT, TREVOK_KEY_RIGHT_SHIFT},
        {SDL_SCANCODE_LALT, TREVOK_KEY_LEFT_ALT},
        {SDL_SCANCODE_SPACE, TREVOK_KEY_SPACE},
        {SDL_SCANCODE_F1, TREVOK_KEY_F1},
        {SDL_SCANCODE_F10, TREVOK_KEY_F10},
        {SDL_SCANCODE_NUMLOCKCLEAR, TREVOK_KEY_NUM_LOCK},
        {SDL_SCANCODE_KP_7, TREVOK_KEY_KEYPAD_7},
        {SDL_SCANCODE_KP_0, TREVOK_KEY_KEYPAD_0},
        {SDL_SCANCODE_F11, TREVOK_KEY_F11},
        {SDL_SCANCODE_F12, TREVOK_KEY_F12},
        {SDL_SCANCODE_KP_ENTER, TREVOK_KEY_KEYPAD_ENTER},
        {SDL_SCANCODE_RCTRL, TREVOK_KEY_RIGHT_CONTROL},
        {SDL_SCANCODE_KP_DIVIDE, TREVOK_KEY_KEYPAD_DIVIDE},
        {SDL_SCANCODE_PRINTSCREEN, TREVOK_KEY_PRINT_SCREEN},
        {SDL_SCANCODE_RALT, TREVOK_KEY_RIGHT_ALT},
        {SDL_SCANCODE_PAUSE, TREVOK_KEY_PAUSE},
        {SDL_SCANCODE_HOME, TREVOK_KEY_HOME},
        {SDL_SCANCODE_UP, TREVOK_KEY_UP},
        {SDL_SCANCODE_PAGEUP, TREVOK_KEY_PAGE_UP},
        {SDL_SCANCODE_LEFT, TREVOK_KEY_LEFT},
        {SDL_SCANCODE_RIGHT, TREVOK_KEY_RIGHT},
        {SDL_SCANCODE_END, TREVOK_KEY_END},
        {SDL_SCANCODE_DOWN, TREVOK_KEY_DOWN},
        {SDL_SCANCODE_PAGEDOWN, TREVOK_KEY_PAGE_DOWN},
        {SDL_SCANCODE_INSERT, TREVOK_KEY_INSERT},
        {SDL_SCANCODE_DELETE, TREVOK_KEY_DELETE},
        {SDL_SCANCODE_LGUI, 219},  // the Windows and menu keys have no name in the header
        {SDL_SCANCODE_APPLICATION, 221},
        {SDL_SCANCODE_UNKNOWN, 0},
        {SDL_SCANCODE_F20, 0},
    };
    for (const auto& [scancode, key] : cases) {
        // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports all
        // the wrong rows, with SDL's name for the key in the message.
        EXPECT_EQ(platform::keyNumberFromScancode(scancode), key) << SDL_GetScancodeName(scancode);
    }
    // SDL's scancodes run from 0 to SDL_NUM_SCANCODES - 1, so these are the nearest values below
    // and above them. Both must give 0, which means a lookup by index has to check both ends
    // first.
    EXPECT_EQ(platform::keyNumberFromScancode(-1), 0);
    EXPECT_EQ(platform::keyNumberFromScancode(SDL_NUM_SCANCODES), 0);
}

}  // namespace
}  // namespace trevok::testing
