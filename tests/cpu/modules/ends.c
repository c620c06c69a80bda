/* Ends in the way the command line asks: by returning, by End, or by a
   processor fault in module code. The mode comes from the test's own entry
   TestMode, so no strings are needed. */
#include "trevok/module.h"

int TestMode(void) __asm__("_ftestmode");

volatile int zero;
volatile int reached;

static int recurse(int depth) {
    volatile char frame[64];
    frame[0] = (char)depth;
    return recurse(depth + 1) + frame[0];
}

TREVOK_MAIN {
    int mode = TestMode();
    Delay(1);
    switch (mode) {
        case 1: End(); break;
        case 2: reached = 10 / zero; break;
        case 3: reached = recurse(0); break;
        case 4: *(volatile int*)(unsigned long)zero = 1; break;
        case 5: __asm__ volatile("ud2"); break;
        case 6: __asm__ volatile("int3"); break;
        case 7: *(volatile int*)0x7ffffff0 = 1; break;
        case 8: *(volatile unsigned char*)(void*)&Delay = 0x90; break; /* a runtime stub */
        default: break;
    }
    reached = 1;
}
