/* Keyboard and mouse: the arrow keys move a box (Shift moves it faster),
   the mouse draws a cross where it points, a held left button paints it
   red, and the last key number hit is shown. Escape ends it. */
#include "trevok/module.h"

static int last_key;

static void remember_hits(void) {
    static const int watched[] = {TREVOK_KEY_SPACE, TREVOK_KEY_ENTER, TREVOK_KEY_A, TREVOK_KEY_Z};
    for (unsigned i = 0; i < sizeof watched / sizeof watched[0]; ++i)
        if (KeyHit(watched[i])) last_key = watched[i];
}

TREVOK_MAIN {
    Graphics(320, 240, 0, 2);
    SetBuffer(BackBuffer());
    int x = 150, y = 110;
    while (!KeyHit(TREVOK_KEY_ESCAPE)) {
        int step = KeyDown(TREVOK_KEY_LEFT_SHIFT) || KeyDown(TREVOK_KEY_RIGHT_SHIFT) ? 4 : 1;
        if (KeyDown(TREVOK_KEY_LEFT)) x -= step;
        if (KeyDown(TREVOK_KEY_RIGHT)) x += step;
        if (KeyDown(TREVOK_KEY_UP)) y -= step;
        if (KeyDown(TREVOK_KEY_DOWN)) y += step;
        remember_hits();

        Cls();
        Color(80, 200, 120);
        Rect(x, y, 20, 20, 1);
        if (MouseDown(TREVOK_MOUSE_LEFT)) Color(255, 0, 0);
        else Color(255, 255, 255);
        Line(MouseX() - 5, MouseY(), MouseX() + 5, MouseY());
        Line(MouseX(), MouseY() - 5, MouseX(), MouseY() + 5);
        /* Each command consumes its strings: every piece is made anew. */
        Text(4, 4, _trStrConcat(TREVOK_STR("last key: "), _trStrFromInt(last_key)), 0, 0);
        Flip(1);
    }
}
