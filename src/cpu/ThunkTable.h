// One small code stub in the guest arena per registered handler, and one
// call point for it in a range of its own. Compiled code calls the stub's
// address; the stub notes where its arguments are and jumps to its call
// point. The executor's hook watches the call points alone: it runs the
// native handler there and leaves the result in the stub's slot, and the
// call point jumps back to the stub's tail, which loads the result and
// returns:
//
//   stub + 0:   89 25 <stack>      mov [stack], esp
//   stub + 6:   E9 <call point>    jmp
//   stub + 11:  the tail
//     no result:     C3                 ret
//     word result:   A1 <slot>  C3      mov eax, [slot]; ret
//     float result:  D9 05 <slot>  C3   fld dword [slot]; ret
//   stub + 28:  slot, which receives the result's bits
//   call point:  E9 <stub + 11>        jmp
//
// Every instruction the hook watches costs a call out of the emulator, and
// every register the executor reads or writes a call into it: so a command
// call passes one watched instruction, and the stack pointer and the result
// go through memory.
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
    static constexpr uint32_t kTailOffset = 11;
    static constexpr uint32_t kResultSlotOffset = 28;
    static constexpr uint32_t kCallPointSize = 8;
    static constexpr uint32_t kCapacity = 4096;

    static ThunkTable& instance();

    // The guest address compiled code uses for a handler: its stub, or for a
    // data symbol (no invoker) the address of the data itself.
    uint32_t addressFor(const Handler& handler);

    // The same lookup by a call point's address, without a lock, for the
    // executor's per-call path: stubs are only ever appended, and each is
    // published before its address is.
    const Thunk* thunkAt(uint32_t callPoint) const {
        uint32_t offset = callPoint - callPoints();
        if (offset % kCallPointSize != 0) return nullptr;
        uint32_t index = offset / kCallPointSize;
        return index < count_.load(std::memory_order_acquire) ? &thunks_[index] : nullptr;
    }
    // The thunk of a stub's address; null for any other address.
    const Thunk* thunkOfStub(uint32_t stub) const {
        uint32_t offset = stub - base_;
        if (offset % kStubSize != 0) return nullptr;
        uint32_t index = offset / kStubSize;
        return index < count_.load(std::memory_order_acquire) ? &thunks_[index] : nullptr;
    }
    // The stub a call point belongs to.
    uint32_t stubOf(uint32_t callPoint) const {
        return base_ + (callPoint - callPoints()) / kCallPointSize * kStubSize;
    }

    // The stack pointer at the last stub entered (guest memory: whatever it
    // holds, the executor checks the arguments' range before reading them).
    uint32_t callerStack() const { return *callerStack_; }

    uint32_t begin() const { return base_; }
    // The call points, the range the executor watches.
    uint32_t callPoints() const { return base_ + kCapacity * kStubSize; }
    uint32_t callPointsEnd() const { return callPoints() + kCapacity * kCallPointSize; }
    uint32_t end() const { return callPointsEnd(); }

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
    volatile uint32_t* callerStack_ = nullptr;
    std::unique_ptr<Thunk[]> thunks_;
    std::atomic<uint32_t> count_{0};
    std::unordered_map<Invoker, uint32_t> stubOf_;
};

}  // namespace trevok
