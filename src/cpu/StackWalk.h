// Where a program was called from, read off the guest stack along the frame
// pointers (the modules are compiled with them).
#pragma once

#include "cpu/GuestMachine.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace trevok {

// A word of the guest stack; guest code may have set the registers to
// anything, so nothing outside the stack is read.
std::optional<uint32_t> stackWord(const GuestStack& stack, uint32_t address);

// Each frame begins with the caller's frame pointer and the return address;
// the entry's caller had none (EBP 0) and returns to the exit. Appends at
// most 16 return addresses, innermost first.
void walkFrames(const GuestStack& stack, uint32_t ebp, std::vector<uint32_t>& callers);

}  // namespace trevok
