/* Opens a full-screen display and logs the mouse position ("pos X Y")
   whenever it changes, until the left button is clicked. */
#include "trevok/module.h"

static void logPosition(int x, int y) {
    DebugLog(_trStrConcat(_trStrConcat(_trStrConst("pos "), _trStrFromInt(x)),
                          _trStrConcat(_trStrConst(" "), _trStrFromInt(y))));
}

TREVOK_MAIN {
    AppTitle(_trStrConst("mouselog"), _trStrConst(""));
    Graphics(640, 480, 0, 1);
    int lastX = -1, lastY = -1;
    DebugLog(_trStrConst("ready"));
    while (!MouseHit(1)) {
        int x = MouseX(), y = MouseY();
        if (x != lastX || y != lastY) logPosition(x, y);
        lastX = x;
        lastY = y;
        Delay(5);
    }
}
