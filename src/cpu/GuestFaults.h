// Turning what the emulator reports about a program that went wrong into
// the runtime error of its kind.
#pragma once

#include <cstdint>

namespace trevok {

enum class Fault { None, MemoryAccess, IllegalInstruction, DivideByZero, StackOverflow, Unknown };

// "Illegal memory address", "Integer divide by zero", ...
const char* faultText(Fault fault);

// An x86 exception vector as the emulator reports it.
Fault faultOfVector(uint32_t vector);

// The status an emulator run ended with (a uc_err).
Fault faultOfStatus(int status);

// Whether the instruction at `code` (16 readable bytes) is one a program may
// not run: input and output, interrupt flag, halt, model-specific registers,
// system tables and control registers.
bool isPrivileged(const uint8_t* code);

}  // namespace trevok
