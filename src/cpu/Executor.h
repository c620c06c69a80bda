// Runs a compiled program's entry (32-bit x86 code in the guest arena).
#pragma once

#include <cstdint>

namespace trevok {

// Calls the entry at this guest address on the calling thread and returns
// when it returns. A runtime error inside raises trEx here.
void runGuestEntry(uint32_t entry);

}  // namespace trevok
