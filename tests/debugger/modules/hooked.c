/* A program with the debugger hooks that trevok-basic --debug puts in,
   called by hand, as if compiled from these two files:

   main.tb                                lib/util.tb
   1  Include "lib/util.tb"               5  Function twice(n)
   2  Global total                        6      Local r = n * 2
   3  total = 0                           7      Return r
   4  For i = 1 To 3                      8  End Function
   5      total = total + twice(i)
   6      DebugLog "total " + total
   7  Next
   8  DebugLog "done"
*/
#include "trevok/module.h"

static const char kMain[] = "main.tb";
static const char kUtil[] = "lib/util.tb";

int total;

static int twice(int n) {
    _trDebugEnter((int)"twice", (int)kUtil, 5);
    _trDebugStmt((int)kUtil, 6);
    int r = n * 2;
    _trDebugStmt((int)kUtil, 7);
    _trDebugLeave();
    return r;
}

TREVOK_MAIN {
    _trDebugEnter((int)"main program", (int)kMain, 1);
    _trDebugStmt((int)kMain, 3);
    total = 0;
    _trDebugStmt((int)kMain, 4);
    for (int i = 1; i <= 3; ++i) {
        _trDebugStmt((int)kMain, 5);
        total = total + twice(i);
        _trDebugStmt((int)kMain, 6);
        DebugLog(_trStrConcat(TREVOK_STR("total "), _trStrFromInt(total)));
    }
    _trDebugStmt((int)kMain, 8);
    DebugLog(TREVOK_STR("done"));
    _trDebugLeave();
}
