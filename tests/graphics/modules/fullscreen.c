/* Opens a full-screen display of the width given on the command line (4:3),
   fills it with a known picture, flips, and stays up for a screenshot. */
#include "trevok/module.h"

TREVOK_MAIN {
    int width = _trStrToInt(CommandLine());
    if (width <= 0) width = 320;
    int height = width * 3 / 4;
    AppTitle(_trStrConst("fullscreentest"), _trStrConst(""));
    Graphics(width, height, 32, 1);
    SetBuffer(BackBuffer());
    ClsColor(0, 0, 128);
    Cls();
    Color(255, 0, 0);
    Rect(0, 0, width / 4, height / 4, 1);
    Color(255, 255, 0);
    Line(0, height - 1, width - 1, height - 1);
    Flip(1);
    DebugLog(_trStrConst("drawn"));
    Delay(5000);
}
