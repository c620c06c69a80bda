/* A statement hook handed a file name address outside the program's memory. */
#include "trevok/module.h"

TREVOK_MAIN {
    _trDebugEnter((int)"main program", (int)"main.tb", 1);
    DebugLog(TREVOK_STR("before"));
    _trDebugStmt(0x10, 2);
    DebugLog(TREVOK_STR("after"));
}
