#include "cpu/ThunkTable.h"

#include "cpu/GuestArena.h"

#include <cstdlib>
#include <cstring>

namespace trevok {

ThunkTable& ThunkTable::instance() {
    static ThunkTable table;
    return table;
}

ThunkTable::ThunkTable() {
    void* pages = GuestArena::instance().allocatePages(kCapacity * kStubSize);
    if (!pages) std::abort();
    base_ = guestAddress(pages);
    handlers_.reserve(kCapacity);
}

uint32_t ThunkTable::addressFor(const Handler& handler) {
    if (!handler.invoke) return guestAddress(handler.native);
    std::lock_guard lock(mutex_);
    auto found = stubOf_.find(handler.invoke);
    if (found != stubOf_.end()) return found->second;
    if (handlers_.size() >= kCapacity) std::abort();

    uint32_t stub = base_ + static_cast<uint32_t>(handlers_.size()) * kStubSize;
    auto* code = guestPointer<uint8_t>(stub);
    if (handler.result == ResultKind::Float) {
        uint32_t slot = stub + kFloatSlotOffset;
        const uint8_t fld[] = {0xD9, 0x05};
        std::memcpy(code, fld, sizeof fld);
        std::memcpy(code + 2, &slot, 4);
        code[6] = 0xC3;
    } else {
        code[0] = 0xC3;
    }
    handlers_.push_back(handler);
    stubOf_.emplace(handler.invoke, stub);
    return stub;
}

const Handler* ThunkTable::handlerAt(uint32_t address) const {
    if (address < base_ || (address - base_) % kStubSize != 0) return nullptr;
    std::lock_guard lock(mutex_);
    uint32_t index = (address - base_) / kStubSize;
    return index < handlers_.size() ? &handlers_[index] : nullptr;
}

}  // namespace trevok
