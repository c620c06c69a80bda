/* Fails deep in its own functions, so an error report can name them: the
   command line picks an invalid image handle (an error raised by a command)
   or a write through a null pointer (a processor fault). */
#include "trevok/module.h"

int* score_slot; /* never set */

__attribute__((noinline)) static void draw_sprite(int image) { DrawImage(image, 10, 10, 0); }

__attribute__((noinline)) void draw_scene(void) { draw_sprite(12345); }

__attribute__((noinline)) void write_score(int value) { *score_slot = value; }

TREVOK_MAIN {
    int mode = _trStrToInt(CommandLine());
    if (mode == 1) draw_scene();
    if (mode == 2) write_score(7);
}
