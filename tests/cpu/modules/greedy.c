/* Doubles a string until the runtime runs out of memory. */
#include "trevok/module.h"

TREVOK_MAIN {
    trString* text = TREVOK_STR("0123456789abcdef");
    for (int i = 0; i < 40; ++i) text = _trStrConcat(text, text);
    DebugLog(TREVOK_STR("survived"));
}
