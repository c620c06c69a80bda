/* Returns normally after a few commands. */
#include "trevok/module.h"

int elapsed;

TREVOK_MAIN {
    int start = MilliSecs();
    Delay(2);
    elapsed = MilliSecs() - start;
}
