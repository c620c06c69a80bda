/*
 * Translates keys in two independent steps, each a lookup in a table built at compile time. The
 * first turns an SDL scancode into a key number, the second turns a key number below 128 and the
 * modifiers into a character of the US layout. In both tables 0 means "nothing", so entries that
 * are not filled in need no special care. The functions hold no state; the caller tracks which
 * modifiers are down.
 */
#include "platform/input/KeyMap.h"

#include <SDL.h>

#include <array>

namespace trevok::platform {

namespace {

// Indexed by SDL scancode. The regular runs are filled by loops, the rest from a list of pairs;
// scancodes named by neither stay 0. The values must fit a byte, and the largest here is 237.
constexpr std::array<uint8_t, SDL_NUM_SCANCODES> buildKeyNumbers() {
    std::array<uint8_t, SDL_NUM_SCANCODES> table{};
    // In the order A to Z, which is how SDL numbers its letter scancodes, while the key numbers
    // follow the rows of the keyboard: A is 30, Z is 44.
    const uint8_t letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    for (int i = 0; i < 26; ++i) table[SDL_SCANCODE_A + i] = letters[i];
    // SDL places 0 after 9, as the keyboard does, so 1 gets 2, 9 gets 10 and 0 gets 11.
    for (int i = 0; i < 10; ++i)
        table[SDL_SCANCODE_1 + i] = static_cast<uint8_t>(2 + i);  // 1..9, 0
    // F1 to F10 become 59 to 68. F11 and F12 do not continue the run and stand in the list below.
    for (int i = 0; i < 10; ++i) table[SDL_SCANCODE_F1 + i] = static_cast<uint8_t>(59 + i);

    struct Pair {
        SDL_Scancode scancode;
        uint8_t key;
    };
    // Values from 128 up are extended keys, the base number plus 128: Right Control is 29 + 128 =
    // 157, keypad Enter 28 + 128 = 156. Two scancodes may share a number, as both backslash
    // positions do with 43, so the mapping cannot be reversed.
    const Pair pairs[] = {
        {SDL_SCANCODE_ESCAPE, 1},
        {SDL_SCANCODE_MINUS, 12},
        {SDL_SCANCODE_EQUALS, 13},
        {SDL_SCANCODE_BACKSPACE, 14},
        {SDL_SCANCODE_TAB, 15},
        {SDL_SCANCODE_LEFTBRACKET, 26},
        {SDL_SCANCODE_RIGHTBRACKET, 27},
        {SDL_SCANCODE_RETURN, 28},
        {SDL_SCANCODE_LCTRL, 29},
        {SDL_SCANCODE_SEMICOLON, 39},
        {SDL_SCANCODE_APOSTROPHE, 40},
        {SDL_SCANCODE_GRAVE, 41},
        {SDL_SCANCODE_LSHIFT, 42},
        {SDL_SCANCODE_BACKSLASH, 43},
        {SDL_SCANCODE_NONUSHASH, 43},
        {SDL_SCANCODE_COMMA, 51},
        {SDL_SCANCODE_PERIOD, 52},
        {SDL_SCANCODE_SLASH, 53},
        {SDL_SCANCODE_RSHIFT, 54},
        {SDL_SCANCODE_KP_MULTIPLY, 55},
        {SDL_SCANCODE_LALT, 56},
        {SDL_SCANCODE_SPACE, 57},
        {SDL_SCANCODE_CAPSLOCK, 58},
        {SDL_SCANCODE_NUMLOCKCLEAR, 69},
        {SDL_SCANCODE_SCROLLLOCK, 70},
        {SDL_SCANCODE_KP_7, 71},
        {SDL_SCANCODE_KP_8, 72},
        {SDL_SCANCODE_KP_9, 73},
        {SDL_SCANCODE_KP_MINUS, 74},
        {SDL_SCANCODE_KP_4, 75},
        {SDL_SCANCODE_KP_5, 76},
        {SDL_SCANCODE_KP_6, 77},
        {SDL_SCANCODE_KP_PLUS, 78},
        {SDL_SCANCODE_KP_1, 79},
        {SDL_SCANCODE_KP_2, 80},
        {SDL_SCANCODE_KP_3, 81},
        {SDL_SCANCODE_KP_0, 82},
        {SDL_SCANCODE_KP_PERIOD, 83},
        {SDL_SCANCODE_NONUSBACKSLASH, 86},
        {SDL_SCANCODE_F11, 87},
        {SDL_SCANCODE_F12, 88},
        {SDL_SCANCODE_F13, 100},
        {SDL_SCANCODE_F14, 101},
        {SDL_SCANCODE_F15, 102},
        {SDL_SCANCODE_INTERNATIONAL2, 112},
        {SDL_SCANCODE_INTERNATIONAL1, 115},
        {SDL_SCANCODE_INTERNATIONAL4, 121},
        {SDL_SCANCODE_INTERNATIONAL5, 123},
        {SDL_SCANCODE_INTERNATIONAL3, 125},
        {SDL_SCANCODE_KP_EQUALS, 141},
        {SDL_SCANCODE_AUDIOPREV, 144},
        {SDL_SCANCODE_AUDIONEXT, 153},
        {SDL_SCANCODE_KP_ENTER, 156},
        {SDL_SCANCODE_RCTRL, 157},
        {SDL_SCANCODE_MUTE, 160},
        {SDL_SCANCODE_AUDIOMUTE, 160},
        {SDL_SCANCODE_CALCULATOR, 161},
        {SDL_SCANCODE_AUDIOPLAY, 162},
        {SDL_SCANCODE_AUDIOSTOP, 164},
        {SDL_SCANCODE_VOLUMEDOWN, 174},
        {SDL_SCANCODE_VOLUMEUP, 176},
        {SDL_SCANCODE_AC_HOME, 178},
        {SDL_SCANCODE_KP_COMMA, 179},
        {SDL_SCANCODE_KP_DIVIDE, 181},
        {SDL_SCANCODE_PRINTSCREEN, 183},
        {SDL_SCANCODE_SYSREQ, 183},
        {SDL_SCANCODE_RALT, 184},
        {SDL_SCANCODE_PAUSE, 197},
        {SDL_SCANCODE_HOME, 199},
        {SDL_SCANCODE_UP, 200},
        {SDL_SCANCODE_PAGEUP, 201},
        {SDL_SCANCODE_LEFT, 203},
        {SDL_SCANCODE_RIGHT, 205},
        {SDL_SCANCODE_END, 207},
        {SDL_SCANCODE_DOWN, 208},
        {SDL_SCANCODE_PAGEDOWN, 209},
        {SDL_SCANCODE_INSERT, 210},
        {SDL_SCANCODE_DELETE, 211},
        {SDL_SCANCODE_LGUI, 219},
        {SDL_SCANCODE_RGUI, 220},
        {SDL_SCANCODE_APPLICATION, 221},
        {SDL_SCANCODE_POWER, 222},
        {SDL_SCANCODE_SLEEP, 223},
        {SDL_SCANCODE_AC_SEARCH, 229},
        {SDL_SCANCODE_AC_BOOKMARKS, 230},
        {SDL_SCANCODE_AC_REFRESH, 231},
        {SDL_SCANCODE_AC_STOP, 232},
        {SDL_SCANCODE_AC_FORWARD, 233},
        {SDL_SCANCODE_AC_BACK, 234},
        {SDL_SCANCODE_COMPUTER, 235},
        {SDL_SCANCODE_MAIL, 236},
        {SDL_SCANCODE_MEDIASELECT, 237},
    };
    for (const Pair& pair : pairs) table[pair.scancode] = pair.key;
    return table;
}

constexpr auto kKeyNumbers = buildKeyNumbers();

// One row of the layout: the character without and with Shift, and with
// Control (without and with Shift). 0 means no character.
struct LayoutRow {
    uint8_t plain, shifted, control, controlShifted;
};

// Built in layers whose order matters: first the printed characters, then Control for the letters
// derived from them, then single rows and cells that replace what the earlier steps left.
constexpr std::array<LayoutRow, 128> buildUsLayout() {
    std::array<LayoutRow, 128> rows{};
    // Lays two strings over consecutive key numbers, starting at scanCode. Only the end of `plain`
    // stops the loop, so `shifted` must be at least as long.
    auto text = [&](int scanCode, const char* plain, const char* shifted) {
        for (int i = 0; plain[i]; ++i) {
            rows[scanCode + i].plain = static_cast<uint8_t>(plain[i]);
            rows[scanCode + i].shifted = static_cast<uint8_t>(shifted[i]);
        }
    };
    // Twelve characters fill 2 to 13, so '1' lands on 2 and '=' on 13.
    text(2, "1234567890-=", "!@#$%^&*()_+");
    text(16, "qwertyuiop[]", "QWERTYUIOP{}");
    text(30, "asdfghjkl;'`", "ASDFGHJKL:\"~");
    // Starts a new run at 43 because 42 is Left Shift, which has no character.
    text(43, "\\zxcvbnm,./", "|ZXCVBNM<>?");
    text(55, "*", "*");
    text(57, " ", " ");
    text(74, "-", "-");
    text(78, "+", "+");
    text(86, "\\", "|");
    // Control with a letter gives its place in the alphabet, with or without Shift: 'c' becomes 3,
    // 'z' becomes 26.
    for (int scanCode = 0; scanCode < 128; ++scanCode) {
        uint8_t c = rows[scanCode].plain;
        if (c >= 'a' && c <= 'z') {
            rows[scanCode].control = rows[scanCode].controlShifted =
                static_cast<uint8_t>(c - 'a' + 1);
        }
    }
    // Replaces the whole row, so all four characters must be given.
    auto set = [&](int scanCode, LayoutRow row) { rows[scanCode] = row; };
    set(1, {27, 27, 27, 0});                          // Escape
    set(14, {8, 8, 127, 0});                          // Backspace
    set(15, {9, 9, 0, 0});                            // Tab
    set(28, {13, 13, 10, 0});                         // Enter
    rows[3].controlShifted = 0;                       // Control+@ is NUL: no character to report
    rows[7].controlShifted = 30;                      // Control+^
    rows[12].controlShifted = 31;                     // Control+_
    rows[26].control = rows[26].controlShifted = 27;  // [
    rows[27].control = rows[27].controlShifted = 29;  // ]
    rows[43].control = rows[43].controlShifted = 28;  // backslash
    rows[86].control = rows[86].controlShifted = 28;
    // Control leaves the space bar's character as it is.
    rows[57].control = rows[57].controlShifted = ' ';
    return rows;
}

constexpr auto kUsLayout = buildUsLayout();

}  // namespace

// The bounds check keeps foreign values from indexing outside the table; they count as keys
// without a number.
int32_t keyNumberFromScancode(int32_t sdlScancode) {
    if (sdlScancode < 0 || sdlScancode >= SDL_NUM_SCANCODES) return 0;
    return kKeyNumbers[sdlScancode];
}

// Extended key numbers are refused rather than stripped of their 128, so the caller has to remove
// it where the base key's character is wanted.
int32_t characterForScanCode(int32_t scanCode, ModifierState modifiers) {
    if (scanCode < 0 || scanCode >= 128) return 0;
    // Control with Alt is AltGr, which types nothing on this layout; Alt
    // alone leaves the character as it is.
    if (modifiers.control && modifiers.alt) return 0;
    const LayoutRow& row = kUsLayout[scanCode];
    // Control never falls back to the plain character: Control+1 finds 0 in its row and so types
    // nothing.
    if (modifiers.control) return modifiers.shift ? row.controlShifted : row.control;
    return modifiers.shift ? row.shifted : row.plain;
}

}  // namespace trevok::platform
