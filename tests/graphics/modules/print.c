/* Prints three lines with the default font on a dark blue window and stays
   up long enough for a screenshot. */
#include "trevok/module.h"

TREVOK_MAIN {
    AppTitle(_trStrConst("printtest"), _trStrConst(""));
    Graphics(400, 300, 0, 2);
    ClsColor(0, 0, 128);
    Cls();
    Print(_trStrConst("Hello from Trevok!"));
    Print(_trStrConst("The quick brown fox jumps over the lazy dog."));
    Print(_trStrConst("0123456789 @#$%&*()[]{} caf\xe9 \x80"));
    DebugLog(_trStrConst("drawn"));
    Delay(5000);
}
