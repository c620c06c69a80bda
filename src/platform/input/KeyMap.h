// Key numbers: the classic PC keyboard scan codes, with 128 added for the
// extended keys (Escape 1, Enter 28, Left Shift 42, Space 57, F1 59, the
// arrows 200/203/205/208, Right Control 157). SDL scancodes are mapped to
// them, and a US keyboard layout turns them into characters.
#pragma once

#include <cstdint>

namespace trevok::platform {

// 0 for keys that have no number.
int32_t keyNumberFromScancode(int32_t sdlScancode);

struct ModifierState {
    bool shift = false;
    bool control = false;
    bool alt = false;
};

// The character a key produces with the given modifiers on a US layout,
// 0..255, or 0 when it produces none. `scanCode` is a key number without
// the extended bit (0..127); toggles such as Caps Lock are not applied.
int32_t characterForScanCode(int32_t scanCode, ModifierState modifiers);

}  // namespace trevok::platform
