#include "cpu/ThunkTable.h"

#include "cpu/GuestArena.h"

#include <cstdlib>
#include <cstring>

namespace trevok {

namespace {
void writeStub(uint8_t* stubCode, uint32_t stub, uint32_t counter, ResultKind result) {
    const uint8_t inc[] = {0xFF, 0x05};
    std::memcpy(stubCode, inc, sizeof inc);
    std::memcpy(stubCode + 2, &counter, 4);
    uint8_t* code = stubCode + ThunkTable::kCallPointOffset;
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
    const size_t bytes = kCapacity * kStubSize + kRuntimePageBytes;
    void* pages = GuestArena::instance().allocatePages(bytes);
    if (!pages) std::abort();
    GuestArena::instance().reserveForRuntime(pages, bytes);
    base_ = guestAddress(pages);
    callCount_ = static_cast<uint32_t*>(GuestArena::instance().allocate(4));
    if (!callCount_) std::abort();
}

uint32_t ThunkTable::addressFor(const Handler& handler) {
    if (!handler.invoke) return guestAddress(handler.native);
    std::lock_guard lock(mutex_);
    auto found = stubOf_.find(handler.invoke);
    if (found != stubOf_.end()) return found->second;
    uint32_t index = count_.load(std::memory_order_relaxed);
    if (index >= kCapacity) std::abort();

    uint32_t stub = base_ + index * kStubSize;
    writeStub(guestPointer<uint8_t>(stub), stub, guestAddress(const_cast<uint32_t*>(callCount_)), handler.result);
    thunks_[index] = Thunk{handler};
    count_.store(index + 1, std::memory_order_release);
    stubOf_.emplace(handler.invoke, stub);
    return stub;
}

uint8_t* ThunkTable::runtimePage() const { return guestPointer<uint8_t>(end()); }

}  // namespace trevok
