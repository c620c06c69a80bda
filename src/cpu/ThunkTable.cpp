#include "cpu/ThunkTable.h"

#include "cpu/GuestArena.h"

#include <cstdlib>
#include <cstring>

namespace trevok {

namespace {
uint32_t pointerArgumentMask(const Handler& handler) {
    uint32_t mask = 0;
    const char* types = handler.types ? handler.types : "";
    if (*types) ++types;  // the result's code
    for (uint32_t i = 0; types[i] && i < 32; ++i) {
        if (types[i] == 's' || types[i] == 'p') mask |= 1u << i;
    }
    return mask;
}

void writeStub(uint8_t* code, uint32_t stub, ResultKind result) {
    if (result == ResultKind::Float) {
        uint32_t slot = stub + ThunkTable::kFloatSlotOffset;
        const uint8_t fld[] = {0xD9, 0x05};
        std::memcpy(code, fld, sizeof fld);
        std::memcpy(code + 2, &slot, 4);
        code[6] = 0xC3;
    } else {
        code[0] = 0xC3;
    }
}
}  // namespace

ThunkTable& ThunkTable::instance() {
    static ThunkTable table;
    return table;
}

ThunkTable::ThunkTable() : thunks_(std::make_unique<Thunk[]>(kCapacity)) {
    void* pages = GuestArena::instance().allocatePages(kCapacity * kStubSize);
    if (!pages) std::abort();
    base_ = guestAddress(pages);
}

uint32_t ThunkTable::addressFor(const Handler& handler) {
    if (!handler.invoke) return guestAddress(handler.native);
    std::lock_guard lock(mutex_);
    auto found = stubOf_.find(handler.invoke);
    if (found != stubOf_.end()) return found->second;
    uint32_t index = count_.load(std::memory_order_relaxed);
    if (index >= kCapacity) std::abort();

    uint32_t stub = base_ + index * kStubSize;
    writeStub(guestPointer<uint8_t>(stub), stub, handler.result);
    thunks_[index] = Thunk{handler, pointerArgumentMask(handler)};
    count_.store(index + 1, std::memory_order_release);
    stubOf_.emplace(handler.invoke, stub);
    return stub;
}

const Handler* ThunkTable::handlerAt(uint32_t address) const {
    const Thunk* thunk = thunkAt(address);
    return thunk ? &thunk->handler : nullptr;
}

}  // namespace trevok
