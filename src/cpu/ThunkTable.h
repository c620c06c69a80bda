// One small code stub in the guest arena per registered handler. Compiled
// code calls the stub's address; the executor intercepts execution of its
// first byte, runs the native handler and lets the stub finish the return:
//
//   word or no result:  C3                 ret
//   float result:       D9 05 <slot>  C3   fld dword [slot]; ret
//                       slot at stub + 8 receives the float's bits
#pragma once

#include "runtime/Handler.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace trevok {

// A stub's handler, with the argument facts the executor needs per call.
struct Thunk {
    Handler handler;
    uint32_t pointerArgs = 0;  // bit i set: argument i is a guest address
};

class ThunkTable {
public:
    static constexpr uint32_t kStubSize = 16;
    static constexpr uint32_t kFloatSlotOffset = 8;
    static constexpr uint32_t kCapacity = 4096;

    static ThunkTable& instance();

    // The guest address compiled code uses for a handler: its stub, or for a
    // data symbol (no invoker) the address of the data itself.
    uint32_t addressFor(const Handler& handler);

    // The handler whose stub starts at this address, or null.
    const Handler* handlerAt(uint32_t address) const;

    // The same lookup without a lock, for the executor's per-call path: stubs
    // are only ever appended, and each is published before its address is.
    const Thunk* thunkAt(uint32_t address) const {
        uint32_t offset = address - base_;
        if (offset % kStubSize != 0) return nullptr;
        uint32_t index = offset / kStubSize;
        return index < count_.load(std::memory_order_acquire) ? &thunks_[index] : nullptr;
    }

    uint32_t begin() const { return base_; }
    uint32_t end() const { return base_ + kCapacity * kStubSize; }

private:
    ThunkTable();

    mutable std::mutex mutex_;
    uint32_t base_ = 0;
    std::unique_ptr<Thunk[]> thunks_;
    std::atomic<uint32_t> count_{0};
    std::unordered_map<Invoker, uint32_t> stubOf_;
};

}  // namespace trevok
