/* Runs the privileged or system instruction its command line names (1 in,
   2 out, 3 cli, 4 sti, 5 rdmsr, 6 wrmsr, 7 syscall, 8 sysenter, 9 int 0x80,
   10 hlt, 11 int3); none of them may run for a program. */
#include "trevok/module.h"

TREVOK_MAIN {
    switch (_trStrToInt(CommandLine())) {
        case 1: __asm__ volatile("inb $0x60, %%al" ::: "eax"); break;
        case 2: __asm__ volatile("outb %%al, $0x80" ::: "eax"); break;
        case 3: __asm__ volatile("cli"); break;
        case 4: __asm__ volatile("sti"); break;
        case 5: __asm__ volatile("xor %%ecx, %%ecx; rdmsr" ::: "eax", "ecx", "edx"); break;
        case 6: __asm__ volatile("mov $0xc0000100, %%ecx; xor %%eax, %%eax; xor %%edx, %%edx; wrmsr" ::: "eax", "ecx", "edx"); break;
        case 7: __asm__ volatile("syscall" ::: "eax", "ecx", "edx", "memory"); break;
        case 8: __asm__ volatile("sysenter" ::: "eax", "ecx", "edx", "memory"); break;
        case 9: __asm__ volatile("int $0x80" ::: "eax", "memory"); break;
        case 10: __asm__ volatile("hlt"); break;
        case 11: __asm__ volatile("int3"); break;
    }
    RuntimeError(TREVOK_STR("the instruction ran"));
}
