// Where compiled code's memory lies. The guest arena (cpu/GuestArena.cpp)
// publishes its bounds here when it is made, and the runtime's own pages in
// it when the stubs are laid, so that the check every command makes of a
// guest address it is handed is a few compares, inline.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trevok {

struct GuestRegion {
    uintptr_t begin = 0, end = 0;                  // the arena
    uintptr_t reservedBegin = 0, reservedEnd = 0;  // the runtime's pages in it

    bool contains(uintptr_t address, size_t bytes = 1) const {
        return address >= begin && address + bytes <= end && address + bytes >= address;
    }
    // Whether compiled code may hand the runtime this range to read or
    // write: inside the arena and clear of the runtime's own pages, which
    // the runtime must never write for a guest.
    bool guestOwns(uintptr_t address, size_t bytes) const {
        if (!contains(address, bytes ? bytes : 1)) return false;
        return address + bytes <= reservedBegin || address >= reservedEnd;
    }
};

// Written as the arena is made (before any guest address exists) and as the
// stubs are laid; empty until then, so every check fails.
extern constinit GuestRegion guestRegion;

[[noreturn]] void raiseIllegalAddress();

// The host pointer of a guest range compiled code hands the runtime; raises
// "Illegal memory address" unless the arena owns every byte of it for the
// guest. Zero bytes still need a valid start.
inline void* checkedGuestRange(uint32_t address, size_t bytes) {
    if (!guestRegion.guestOwns(address, bytes)) raiseIllegalAddress();
    return reinterpret_cast<void*>(static_cast<uintptr_t>(address));
}

}  // namespace trevok
