/*
 * Takes a range of addresses from mmap with no access rights and opens parts of it through
 * mprotect, so growth leaves the base where it is. A moved-from object has a null base and size 0,
 * which makes its destructor skip munmap.
 */
#include "platform/os/ReservedMemory.h"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace trevok::platform {

ReservedMemory::ReservedMemory(size_t bytes) : size_(bytes) {
    void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    base_ = static_cast<uint8_t*>(p);
}

ReservedMemory::~ReservedMemory() {
    if (base_) munmap(base_, size_);
}

ReservedMemory::ReservedMemory(ReservedMemory&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ReservedMemory& ReservedMemory::operator=(ReservedMemory&& other) noexcept {
    if (this != &other) {
        if (base_) munmap(base_, size_);
        base_ = std::exchange(other.base_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

bool ReservedMemory::commit(size_t offset, size_t bytes) {
    // Subtracting avoids the overflow that offset + bytes could hit: with size_ 8192 and offset
    // 4096, at most 4096 bytes pass.
    if (offset > size_ || bytes > size_ - offset) return false;
    return mprotect(base_ + offset, bytes, PROT_READ | PROT_WRITE) == 0;
}

void ReservedMemory::discard(size_t bytes) {
    if (bytes > size_) bytes = size_;
    if (bytes) madvise(base_, bytes, MADV_DONTNEED);
}

}  // namespace trevok::platform
