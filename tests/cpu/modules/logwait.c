/* Says that it waits, then waits in Delay until it is told to end. */
#include "trevok/module.h"

TREVOK_MAIN {
    DebugLog(TREVOK_STR("waiting"));
    for (;;) Delay(5);
}
