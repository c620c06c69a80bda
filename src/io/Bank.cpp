#include "io/Bank.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace trevok {

namespace {
size_t roundUpTo16(size_t bytes) { return (bytes + 15) & ~size_t{15}; }
}  // namespace

trBank::trBank(int32_t size) : size_(size), capacity_(roundUpTo16(static_cast<size_t>(size))) {
    // Never a null block, so data() + offset is always defined.
    data_.reset(static_cast<uint8_t*>(std::calloc(std::max<size_t>(capacity_, 1), 1)));
    if (!data_) throw std::bad_alloc();
}

void trBank::resize(int32_t newSize) {
    if (newSize > size_) {
        const size_t wanted = static_cast<size_t>(newSize);
        if (wanted > capacity_) {
            size_t capacity = roundUpTo16(std::max(capacity_ * 3 / 2, wanted));
            auto* grown = static_cast<uint8_t*>(std::realloc(data_.get(), capacity));
            if (!grown) throw std::bad_alloc();
            // realloc has moved or kept the block: the old pointer is not ours to free.
            static_cast<void>(data_.release());
            data_.reset(grown);
            capacity_ = capacity;
        }
        std::memset(data_.get() + size_, 0, wanted - static_cast<size_t>(size_));
    }
    size_ = newSize;
}

}  // namespace trevok
