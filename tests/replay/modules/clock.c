/* Reports what the program sees of time, one "name value" line each:
   Delay 3000, a 60 Hz timer, Flip 1 over 600 frames, the date, ScanLine
   after a blank, and a ten-minute Delay. */
#include "trevok/module.h"

static void logNumber(const char* what, int number) {
    DebugLog(_trStrConcat(_trStrConst(what), _trStrFromInt(number)));
}

TREVOK_MAIN {
    int start = MilliSecs();
    logNumber("start ", start);
    Delay(3000);
    logNumber("delay ", MilliSecs() - start);

    int timer = CreateTimer(60); /* a 16 ms period */
    int made = MilliSecs();
    logNumber("ticks ", WaitTimer(timer));
    logNumber("tick-wait ", MilliSecs() - made);
    Delay(250);
    logNumber("ticks ", WaitTimer(timer));
    logNumber("timer-time ", MilliSecs() - made);

    int before = MilliSecs();
    for (int i = 0; i < 600; ++i) Flip(1);
    logNumber("flips ", MilliSecs() - before);
    DebugLog(_trStrConcat(_trStrConcat(CurrentDate(), _trStrConst(" ")), CurrentTime()));
    logNumber("scanline ", ScanLine());
    before = MilliSecs();
    Delay(600000);
    logNumber("long ", MilliSecs() - before);
}
