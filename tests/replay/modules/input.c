/* Full screen (or a window when the command line says "window"); after
   every Flip it copies what the devices say into globals. */
#include "trevok/module.h"

int key_right, space_hits, last_char, mouse_x, mouse_y, mouse_left, right_hits, wheel;
int joy_type, joy_second_type, joy_x_dir, joy_button;
float joy_y;

TREVOK_MAIN {
    Graphics(320, 240, 0, Len(CommandLine()) > 0 ? 2 : 0);
    SetBuffer(BackBuffer());
    joy_type = JoyType(0);
    joy_second_type = JoyType(1);
    for (;;) {
        Flip(1);
        key_right = KeyDown(TREVOK_KEY_RIGHT);
        space_hits += KeyHit(TREVOK_KEY_SPACE);
        int character = GetKey();
        if (character) last_char = character;
        mouse_x = MouseX();
        mouse_y = MouseY();
        mouse_left = MouseDown(1);
        right_hits += MouseHit(2);
        wheel = MouseZ();
        joy_x_dir = JoyXDir(0);
        joy_y = JoyY(0);
        joy_button = JoyDown(3, 0);
    }
}
