/* Logs every key press as "hit N" (its key number), every key seen held as
   "down N", and every character GetKey yields as "char N", until Escape. */
#include "trevok/module.h"

static void logNumber(char* what, int number) {
    DebugLog(_trStrConcat(_trStrConst(what), _trStrFromInt(number)));
}

TREVOK_MAIN {
    static char held[256];
    int escaped = 0;
    AppTitle(_trStrConst("keylog"), _trStrConst(""));
    DebugLog(_trStrConst("ready"));
    for (;;) {
        for (int key = 1; key < 256; ++key) {
            int hits = KeyHit(key);
            for (int i = 0; i < hits; ++i) logNumber("hit ", key);
            if (key == TREVOK_KEY_ESCAPE && hits) escaped = 1;
            int down = KeyDown(key);
            if (down && !held[key]) logNumber("down ", key);
            held[key] = (char)down;
        }
        int character;
        while ((character = GetKey()) != 0) logNumber("char ", character);
        if (escaped) break;
        Delay(5);
    }
}
