// One small code stub in the guest arena per registered handler. Compiled
// code calls the stub's address; the stub counts the call, and the executor
// intercepts execution of its call point, runs the native handler and lets
// the stub finish the return:
//
//   stub + 0:  FF 05 <count>      inc dword [count]
//   stub + 6:  the call point
//     word or no result:  C3                 ret
//     float result:       D9 05 <slot>  C3   fld dword [slot]; ret
//   stub + 16: slot, which receives a float result's bits
//
// The count tells a second arrival at a call point from a new call: when the
// emulator is stopped right after the executor's hook (a slice ending), it
// resumes at the call point itself and the hook fires again for a call
// whose handler has already run; the count has not moved since then.
#pragma once

#include "runtime/Handler.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace trevok {

// A stub's handler.
struct Thunk {
    Handler handler;
};

class ThunkTable {
public:
    static constexpr uint32_t kStubSize = 32;
    static constexpr uint32_t kCallPointOffset = 6;
    static constexpr uint32_t kFloatSlotOffset = 16;
    static constexpr uint32_t kCapacity = 4096;

    static ThunkTable& instance();

    // The guest address compiled code uses for a handler: its stub, or for a
    // data symbol (no invoker) the address of the data itself.
    uint32_t addressFor(const Handler& handler);

    // The same lookup by a call point's address, without a lock, for the
    // executor's per-call path: stubs are only ever appended, and each is
    // published before its address is.
    const Thunk* thunkAt(uint32_t callPoint) const {
        uint32_t offset = callPoint - kCallPointOffset - base_;
        if (offset % kStubSize != 0) return nullptr;
        uint32_t index = offset / kStubSize;
        return index < count_.load(std::memory_order_acquire) ? &thunks_[index] : nullptr;
    }

    // The number of calls made through any stub (guest memory: the stubs
    // raise it, so a program can change it, which only confuses its own
    // calls).
    uint32_t callCount() const { return *callCount_; }

    uint32_t begin() const { return base_; }
    uint32_t end() const { return base_ + kCapacity * kStubSize; }

    // One page after the stubs for the executor's own tables and code (the
    // descriptor table and the step into the program's privilege level),
    // guarded like the stubs: the guest may read and run it, never write it.
    static constexpr uint32_t kRuntimePageBytes = 4096;
    uint8_t* runtimePage() const;
    uint32_t protectedEnd() const { return end() + kRuntimePageBytes; }

private:
    ThunkTable();

    mutable std::mutex mutex_;
    uint32_t base_ = 0;
    volatile uint32_t* callCount_ = nullptr;
    std::unique_ptr<Thunk[]> thunks_;
    std::atomic<uint32_t> count_{0};
    std::unordered_map<Invoker, uint32_t> stubOf_;
};

}  // namespace trevok
