/* Ends by End; nothing after it runs. */
#include "trevok/module.h"

volatile int zero;

TREVOK_MAIN {
    End();
    zero = 1 / zero;
}
