/* Writes lines to the file named after its first word, leaves it open,
   says so on the log and then runs away without ever calling a command:
   "loop FILE" spins in a tight loop, "zeros FILE" jumps into the unused,
   zero-filled top quarter of guest memory (0x40000000 up to its end at
   0x50000000), where every two bytes add to the byte at EAX. Only an end
   request from outside stops it. "compute FILE" instead works for several
   slice periods without a command call, in a function called from a loop,
   then writes the result as the file's last line and ends. */
#include "trevok/module.h"

static __attribute__((noinline)) unsigned mix(unsigned acc, unsigned round) {
    for (unsigned k = 0; k < 1000; ++k) acc = acc * 1664525u + round + k;
    return acc;
}

TREVOK_MAIN {
    trString* line = CommandLine();
    int jump = Instr(_trStrLoad(&line), TREVOK_STR("zeros"), 1) == 1;
    int compute = Instr(_trStrLoad(&line), TREVOK_STR("compute"), 1) == 1;
    int file = WriteFile(Mid(line, Instr(_trStrLoad(&line), TREVOK_STR(" "), 1) + 1, -1));
    for (int i = 0; i < 2000; ++i)
        WriteLine(file, _trStrConcat(TREVOK_STR("line of text number "), _trStrFromInt(i)));
    if (compute) {
        unsigned acc = 1;
        for (unsigned round = 0; round < 300000; ++round) acc = mix(acc, round);
        WriteLine(file, _trStrFromInt((int)acc));
        CloseFile(file);
        return;
    }
    DebugLog(TREVOK_STR("running away"));
    if (jump) __asm__ volatile("mov $0x40000000, %%eax; jmp *%%eax" ::: "eax", "memory");
    for (volatile int spins = 0;; ++spins) {
    }
}
