/* Writes lines to the file named after its first word, leaves it open,
   says so on the log and then runs away without ever calling a command:
   "loop FILE" spins in a tight loop, "zeros FILE" jumps into the unused,
   zero-filled top quarter of guest memory (0x40000000 up to its end at
   0x50000000), where every two bytes add to the byte at EAX. Only an end
   request from outside stops it. */
#include "trevok/module.h"

TREVOK_MAIN {
    trString* line = CommandLine();
    int jump = Instr(_trStrLoad(&line), TREVOK_STR("zeros"), 1) == 1;
    int file = WriteFile(Mid(line, Instr(_trStrLoad(&line), TREVOK_STR(" "), 1) + 1, -1));
    for (int i = 0; i < 2000; ++i)
        WriteLine(file, _trStrConcat(TREVOK_STR("line of text number "), _trStrFromInt(i)));
    DebugLog(TREVOK_STR("running away"));
    if (jump) __asm__ volatile("mov $0x40000000, %%eax; jmp *%%eax" ::: "eax", "memory");
    for (volatile int spins = 0;; ++spins) {
    }
}
