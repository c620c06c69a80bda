/* Flips with vertical wait forever, drawing a bar that moves with the frame
   count, for long replays that stop at a chosen frame. */
#include "trevok/module.h"

int frame_count = 0;

TREVOK_MAIN {
    Graphics(320, 240, 0, 0);
    SetBuffer(BackBuffer());
    for (;;) {
        Cls();
        Color(0, 128, 255);
        Rect(frame_count % 320, 100, 8, 40, 1);
        Flip(1);
        ++frame_count;
    }
}
