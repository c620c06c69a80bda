// The kernel's side of the guest arena: where its pages are mapped.
//
// The arena's pages belong to an anonymous shared memory file mapped twice:
// low (below 2 GiB, where a guest address is the host pointer, as the
// runtime and the emulator address it) and inside the native window, a
// reservation in which base + a 32-bit guest address is the same page as the
// low mapping at that address. Everything else in the window is inaccessible,
// so host code that only ever computes base + (uint32_t)address can reach no
// memory but the arena's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trevok {

struct ArenaMemory {
    // Every offset a 32-bit guest address can reach from the window's base.
    static constexpr uint64_t kWindowSpan = uint64_t{1} << 32;
    // Inaccessible reservation below the base and past the span, so an
    // access that starts at the last addresses, or a displacement a compiler
    // folds into an address, still lands in the window.
    static constexpr uint64_t kWindowGuard = uint64_t{2} << 30;

    uint8_t* low = nullptr;  // guest address == host pointer here
    size_t size = 0;
    uint8_t* window = nullptr;  // base of the native window; null without one
    bool shared = false;        // backed by the shared memory file
};

// Maps the arena's pages: up to `bytes` below 2 GiB (at `preferredBase` when
// it is free), and the native window when the kernel allows both. Without a
// shared memory file or room for the window the arena is plain private memory
// and `window` is null (the emulated tier needs no more). `low` is null when
// nothing could be mapped below 2 GiB.
//
// The mappings stay until the process ends: an emulator may still address
// them while the process exits.
ArenaMemory mapArenaMemory(size_t bytes, uintptr_t preferredBase);

// Gives the pages of a page-aligned range back to the kernel; both mappings
// then read zeros there.
void discardArenaPages(const ArenaMemory& memory, uintptr_t start, size_t bytes);

}  // namespace trevok
