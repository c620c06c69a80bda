/* Reads a data table three ways, then reads past its end. */
#include "trevok/module.h"

TREVOK_DATA(__DATA){TREVOK_INT(5), TREVOK_FLOAT(2.75f), TREVOK_TEXT("12"), TREVOK_END};

TREVOK_MAIN {
    _trRestore(__DATA);
    for (int i = 0; i < 3; ++i) DebugLog(_trStrFromInt(_trReadInt()));
    _trRestore(__DATA);
    for (int i = 0; i < 3; ++i) DebugLog(_trReadStr());
    _trReadInt();
}
