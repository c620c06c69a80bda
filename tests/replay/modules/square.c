/* A square moved by the arrow keys at 120 pixels a second of MilliSecs time,
   drawn every frame and paced by Flip 1, until Escape. Full screen when the
   command line says "full", a 320 x 240 window otherwise. Logs its final
   position as "at X Y". */
#include "trevok/module.h"

int square_x = 160000, square_y = 120000; /* thousandths of a pixel */
int frames_drawn = 0;

static void logPosition(void) {
    trString* text = _trStrConcat(_trStrConst("at "), _trStrFromInt(square_x / 1000));
    text = _trStrConcat(text, _trStrConst(" "));
    DebugLog(_trStrConcat(text, _trStrFromInt(square_y / 1000)));
}

TREVOK_MAIN {
    AppTitle(_trStrConst("square"), _trStrConst(""));
    Graphics(320, 240, 0, Len(CommandLine()) > 0 ? 0 : 2);
    SetBuffer(BackBuffer());
    DebugLog(_trStrConst("ready"));
    int last = MilliSecs();
    for (;;) {
        int now = MilliSecs();
        int step = (now - last) * 120;
        last = now;
        if (KeyDown(TREVOK_KEY_LEFT)) square_x -= step;
        if (KeyDown(TREVOK_KEY_RIGHT)) square_x += step;
        if (KeyDown(TREVOK_KEY_UP)) square_y -= step;
        if (KeyDown(TREVOK_KEY_DOWN)) square_y += step;
        if (square_x < 0) square_x = 0;
        if (square_x > 304000) square_x = 304000;
        if (square_y < 0) square_y = 0;
        if (square_y > 224000) square_y = 224000;
        Cls();
        Color(255, 255, 0);
        Rect(square_x / 1000, square_y / 1000, 16, 16, 1);
        Flip(1);
        ++frames_drawn;
        if (KeyHit(TREVOK_KEY_ESCAPE)) break;
    }
    logPosition();
}
