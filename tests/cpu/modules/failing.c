/* Stops on a runtime error of its own. */
#include "trevok/module.h"

int after;

TREVOK_MAIN {
    DebugLog(TREVOK_STR("before"));
    RuntimeError(TREVOK_STR("Custom failure"));
    after = 1;
    DebugLog(TREVOK_STR("after"));
}
