// The guest arena: one region of host memory below 2 GiB that compiled code
// can address. A guest address is the host pointer's value, so the runtime
// reads and writes guest memory through plain pointers. The same pages are
// also mapped in the native window (ArenaMemory.h) for code that runs on the
// host and adds each guest address to the window's base.
#pragma once

#include "cpu/ArenaMemory.h"
#include "runtime/GuestRange.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace trevok {

class GuestArena {
public:
    static constexpr size_t kPageSize = 4096;

    static GuestArena& instance();

    GuestArena(const GuestArena&) = delete;
    GuestArena& operator=(const GuestArena&) = delete;

    uint8_t* base() const { return base_; }
    size_t size() const { return size_; }
    // The native window's base: nativeWindow() + address is the byte at
    // guest address `address` for every address of the arena, and every
    // other 32-bit offset from it (and a guard beyond) is inaccessible.
    // Null when the kernel gave no window (the emulated tier runs anyway).
    uint8_t* nativeWindow() const { return memory_.window; }
    // Inline, as guestOwns: every guest address a command is handed goes
    // through them (the bounds are published in runtime/GuestRange.h).
    bool contains(const void* p, size_t bytes = 1) const {
        return guestRegion.contains(reinterpret_cast<uintptr_t>(p), bytes);
    }
    // Whether compiled code may hand the runtime this range to read or
    // write: inside the arena and clear of the runtime's own pages (the
    // stubs), which the runtime must never write for a guest.
    bool guestOwns(const void* p, size_t bytes) const {
        return guestRegion.guestOwns(reinterpret_cast<uintptr_t>(p), bytes);
    }
    void reserveForRuntime(const void* begin, size_t bytes);

    // Zero-filled block of at least `bytes`, aligned to `alignment` (a power
    // of two, at most a page). Returns null when the arena is exhausted.
    void* allocate(size_t bytes, size_t alignment = 16);
    // Page-aligned, page-granular block (code blobs, stacks, thunk pages).
    void* allocatePages(size_t bytes);
    void release(void* block);
    size_t blockSize(const void* block) const;
    // Blocks handed out and not released (the loader's fuzz target checks
    // that a refused module keeps none).
    size_t liveBlockCount() const;

private:
    GuestArena();
    ~GuestArena();

    void* allocateLocked(size_t bytes, size_t alignment);

    // The allocator's bookkeeping, kept out of this header: the free ranges,
    // the live blocks and how far the arena has ever been handed out.
    struct Blocks;

    ArenaMemory memory_;
    uint8_t* base_ = nullptr;
    size_t size_ = 0;
    mutable std::mutex mutex_;
    std::unique_ptr<Blocks> blocks_;
};

template <typename T>
T* checkedGuest(uint32_t address, size_t count = 1) {
    return static_cast<T*>(checkedGuestRange(address, sizeof(T) * count));
}

// A zero-terminated text at a guest address, checked up to its terminator.
const char* checkedGuestText(uint32_t address);
// The same without raising: null when the text does not lie wholly in the
// guest's memory (for code that runs while an error is being raised).
const char* guestTextOrNull(uint32_t address);

inline uint32_t guestAddress(const void* p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

template <typename T>
T* guestPointer(uint32_t address) {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(address));
}

}  // namespace trevok
