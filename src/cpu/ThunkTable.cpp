/*
 * Writes a stub and a call point into guest memory for each distinct invoker and hands out the
 * stub's address. Registration runs under a mutex, while the header's lookups rely only on the
 * atomic count, so a table entry has to be complete before the count covers it.
 */
#include "cpu/ThunkTable.h"

#include "cpu/GuestArena.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace trevok {

namespace {
class CodeWriter {
public:
    explicit CodeWriter(uint32_t at) : at_(at) {}
    void bytes(std::initializer_list<uint8_t> values) {
        for (uint8_t value : values) *guestPointer<uint8_t>(at_++) = value;
    }
    void word(uint32_t value) {
        std::memcpy(guestPointer<uint8_t>(at_), &value, 4);
        at_ += 4;
    }
    void jumpTo(uint32_t target) {
        bytes({0xE9});
        // The displacement counts from the end of its own four bytes: a jump at 0x1000 to 0x2000
        // has at_ at 0x1001 here and stores 0x2000 - 0x1005 = 0xFFB.
        word(target - (at_ + 4));
    }

private:
    uint32_t at_;
};

void writeStub(uint32_t stub, uint32_t callPoint, uint32_t stack, ResultKind result) {
    CodeWriter code(stub);
    code.bytes({0x89, 0x25});
    code.word(stack);
    code.jumpTo(callPoint);
    // The store and the jump take 6 and 5 bytes, so the tail starts at kTailOffset. The longest
    // tail is 7 bytes and ends at 18, clear of the slot at 28.
    const uint32_t slot = stub + ThunkTable::kResultSlotOffset;
    if (result == ResultKind::Word) {
        code.bytes({0xA1});
        code.word(slot);
    } else if (result == ResultKind::Float) {
        code.bytes({0xD9, 0x05});
        code.word(slot);
    }
    code.bytes({0xC3});
    CodeWriter(callPoint).jumpTo(stub + ThunkTable::kTailOffset);
}
}  // namespace

ThunkTable& ThunkTable::instance() {
    static ThunkTable table;
    return table;
}

ThunkTable::ThunkTable() : thunks_(std::make_unique<Thunk[]>(kCapacity)) {
    const size_t bytes = kCapacity * (kStubSize + kCallPointSize) + kRuntimePageBytes;
    void* pages = GuestArena::instance().allocatePages(bytes);
    if (!pages) std::abort();
    GuestArena::instance().reserveForRuntime(pages, bytes);
    base_ = guestAddress(pages);
    // Every stub stores ESP in this word, so it is allocated apart from the pages reserved for the
    // runtime.
    auto* word = static_cast<uint32_t*>(GuestArena::instance().allocate(4));
    if (!word) std::abort();
    callerStack_ = word;
}

uint32_t ThunkTable::addressFor(const Handler& handler) {
    if (!handler.invoke) return guestAddress(handler.native);
    std::lock_guard lock(mutex_);
    // Handlers with the same invoker share the first one's stub, including its result kind.
    auto found = stubOf_.find(handler.invoke);
    if (found != stubOf_.end()) return found->second;
    uint32_t index = count_.load(std::memory_order_relaxed);
    if (index >= kCapacity) std::abort();

    // Index 3 gets the stub at base_ + 96 and the call point at callPoints() + 24, which lets
    // stubOf() convert by division alone.
    uint32_t stub = base_ + index * kStubSize;
    writeStub(stub, callPoints() + index * kCallPointSize,
              guestAddress(const_cast<uint32_t*>(callerStack_)), handler.result);
    thunks_[index] = Thunk{handler};
    // The release store pairs with the acquire load in the lookups: a thread that sees the new
    // count also sees the thunk and the code written before it.
    count_.store(index + 1, std::memory_order_release);
    stubOf_.emplace(handler.invoke, stub);
    return stub;
}

uint8_t* ThunkTable::runtimePage() const { return guestPointer<uint8_t>(end()); }

}  // namespace trevok
