#include "cpu/Executor.h"

#include "runtime/Errors.h"

namespace trevok {

void runGuestEntry(uint32_t) {
    // Replaced by the emulator-backed executor.
    raise("Illegal instruction");
}

}  // namespace trevok
