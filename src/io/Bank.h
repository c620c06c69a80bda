// trBank: a block of raw memory that a program sizes, peeks and pokes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace trevok {

class trBank {
public:
    // A bank of `size` zero bytes. Throws std::bad_alloc when the block
    // cannot be had; the size must not be negative.
    explicit trBank(int32_t size);

    int32_t size() const { return size_; }
    // Bytes allocated: a multiple of 16, at least size().
    size_t capacity() const { return capacity_; }
    uint8_t* data() { return data_.get(); }

    // Keeps the contents that fit; bytes gained read 0, also when they are
    // regained after a shrink. Growing past the capacity allocates
    // max(capacity * 3/2, size), rounded up to 16; on failure (bad_alloc)
    // the bank is unchanged.
    void resize(int32_t newSize);

    // Whether [offset, offset + count) lies inside the bank's size.
    bool holds(int32_t offset, int64_t count) const {
        return offset >= 0 && count >= 0 && int64_t{offset} + count <= size_;
    }

private:
    struct Free {
        void operator()(uint8_t* block) const { std::free(block); }
    };

    std::unique_ptr<uint8_t, Free> data_;
    int32_t size_ = 0;
    size_t capacity_ = 0;
};

}  // namespace trevok
