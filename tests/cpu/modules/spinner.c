/* Writes lines to the file named after its first word, leaves it open,
   says so on the log and then runs away without ever calling a command:
   "loop FILE" spins in a tight loop, "zeros FILE" jumps into zero-filled
   memory. Only an end request from outside stops it. */
#include "trevok/module.h"

static char zeros[4096] __attribute__((aligned(4096)));

TREVOK_MAIN {
    trString* line = CommandLine();
    int jump = Instr(_trStrLoad(&line), TREVOK_STR("zeros"), 1) == 1;
    int file = WriteFile(Mid(line, Instr(_trStrLoad(&line), TREVOK_STR(" "), 1) + 1, -1));
    for (int i = 0; i < 2000; ++i)
        WriteLine(file, _trStrConcat(TREVOK_STR("line of text number "), _trStrFromInt(i)));
    DebugLog(TREVOK_STR("running away"));
    if (jump) ((void (*)(void))zeros)();
    for (volatile int spins = 0;; ++spins) {
    }
}
