/* The smallest program that says something. */
#include "trevok/module.h"

TREVOK_MAIN { DebugLog(TREVOK_STR("Hello from a module")); }
