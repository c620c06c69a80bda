/* Waits in Delay until the program is told to end. */
#include "trevok/module.h"

volatile int rounds;

TREVOK_MAIN {
    for (;;) {
        Delay(5);
        ++rounds;
    }
}
