// A range of address space reserved up front and made usable piece by piece,
// for tables that grow without moving: what is already handed out keeps its
// address, and finding an entry is one multiplication from the base.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trevok::platform {

class ReservedMemory {
public:
    ReservedMemory() = default;
    // Reserves `bytes` of inaccessible address space (no memory is taken
    // yet). Throws std::bad_alloc when the address space is not there.
    explicit ReservedMemory(size_t bytes);
    ~ReservedMemory();
    ReservedMemory(ReservedMemory&& other) noexcept;
    ReservedMemory& operator=(ReservedMemory&& other) noexcept;
    ReservedMemory(const ReservedMemory&) = delete;
    ReservedMemory& operator=(const ReservedMemory&) = delete;

    uint8_t* base() const { return base_; }
    size_t size() const { return size_; }

    // Makes [offset, offset + bytes) readable and writable (page-aligned
    // inside the reservation); false when the kernel refuses the memory.
    bool commit(size_t offset, size_t bytes);
    // Gives the pages of [0, bytes) back to the kernel: they read as zeros
    // when used again.
    void discard(size_t bytes);

private:
    uint8_t* base_ = nullptr;
    size_t size_ = 0;
};

}  // namespace trevok::platform
