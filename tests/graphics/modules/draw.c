/* Opens a 320 x 240 window, draws into the back buffer, flips, and stays up
   long enough for a screenshot. */
#include "trevok/module.h"

TREVOK_MAIN {
    AppTitle(_trStrConst("drawtest"), _trStrConst(""));
    Graphics(320, 240, 0, 2);
    SetBuffer(BackBuffer());
    ClsColor(0, 0, 128);
    Cls();
    Color(255, 0, 0);
    Rect(20, 20, 100, 60, 1);
    Color(0, 255, 0);
    Oval(180, 120, 80, 80, 1);
    Color(255, 255, 0);
    Line(0, 239, 319, 239);
    Flip(1);
    DebugLog(_trStrConst("drawn"));
    Delay(5000);
}
