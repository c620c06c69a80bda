/*
 * Classifies what the emulator reports after a failure, either an exception vector or a run's
 * status, as a Fault, and gives each Fault its error text. Both mappings are fixed switches that
 * answer Unknown for a value they do not list. The instruction bytes are examined separately,
 * because the vector of a protection fault does not say whether a privileged instruction caused
 * it.
 */
#include "cpu/GuestFaults.h"

#include <unicorn/unicorn.h>

#include <cstddef>

namespace trevok {

// None has no case of its own and shares the text of Unknown.
const char* faultText(Fault fault) {
    switch (fault) {
        case Fault::MemoryAccess: return "Illegal memory address";
        case Fault::IllegalInstruction: return "Illegal instruction";
        case Fault::DivideByZero: return "Integer divide by zero";
        case Fault::StackOverflow: return "Stack overflow!";
        default: return "Unknown runtime exception";
    }
}

Fault faultOfVector(uint32_t vector) {
    switch (vector) {
        case 0: return Fault::DivideByZero;
        case 6: return Fault::IllegalInstruction;
        case 12:  // stack segment
        case 13:  // general protection
        case 14: return Fault::MemoryAccess;
        default: return Fault::Unknown;
    }
}

// Such instructions fault in the program's privilege level; this tells them
// from other protection faults, as the platform reports them as privileged
// instructions, which have no text of their own.
bool isPrivileged(const uint8_t* code) {
    // At most four prefix bytes are skipped, so the furthest read below is code[5], within the 16
    // readable bytes. For 66 F3 6D the loop stops at index 2 and 0x6D is matched as port input.
    size_t at = 0;
    while (at < 4 &&
           (code[at] == 0x66 || code[at] == 0x67 || code[at] == 0xF2 || code[at] == 0xF3 ||
            code[at] == 0x2E || code[at] == 0x3E || code[at] == 0x26 || code[at] == 0x36 ||
            code[at] == 0x64 || code[at] == 0x65 || code[at] == 0xF0))
        ++at;
    const uint8_t op = code[at];
    if ((op >= 0xE4 && op <= 0xE7) || (op >= 0xEC && op <= 0xEF) || (op >= 0x6C && op <= 0x6F))
        return true;
    if (op == 0xF4 || op == 0xFA || op == 0xFB) return true;
    if (op != 0x0F) return false;
    const uint8_t second = code[at + 1];
    return second == 0x00 || second == 0x01 || second == 0x06 || second == 0x08 || second == 0x09 ||
           second == 0x30 || second == 0x32 || second == 0x33 || (second >= 0x20 && second <= 0x23);
}

// UC_ERR_OK also gives Unknown, not None, so the answer only means something for a run that
// failed.
Fault faultOfStatus(int status) {
    switch (status) {
        case UC_ERR_INSN_INVALID: return Fault::IllegalInstruction;
        case UC_ERR_READ_UNMAPPED:
        case UC_ERR_WRITE_UNMAPPED:
        case UC_ERR_FETCH_UNMAPPED:
        case UC_ERR_READ_PROT:
        case UC_ERR_WRITE_PROT:
        case UC_ERR_FETCH_PROT:
        case UC_ERR_READ_UNALIGNED:
        case UC_ERR_WRITE_UNALIGNED:
        case UC_ERR_FETCH_UNALIGNED: return Fault::MemoryAccess;
        default: return Fault::Unknown;
    }
}

}  // namespace trevok
