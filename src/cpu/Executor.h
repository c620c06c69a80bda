// Runs a compiled program's entry (32-bit x86 code in the guest arena) in
// the CPU emulator.
//
// Calls into stubs of the ThunkTable become calls of the native handlers on
// the calling thread. A trEx from a handler ends the emulation and is thrown
// again here; a processor fault in guest code raises the runtime error of its
// kind ("Integer divide by zero", "Illegal memory address", ...).
#pragma once

#include <cstdint>
#include <vector>

namespace trevok {

struct GuestLimits {
    static constexpr uint32_t kStackBytes = 1u << 20;
    static constexpr uint32_t kGuardBytes = 64u << 10;  // below the stack, never mapped
    static constexpr uint16_t kFpuControl = 0x003F;     // 24-bit precision, nearest, all masked
    static constexpr int kSliceMs = 50;
};

// Where the program is, for the error being raised on this thread while
// its guest code runs: the runtime entry it called (the stub's address) or
// the instruction that faulted, then the return addresses of its callers
// found by following the frame pointers, innermost first.
struct GuestTrace {
    uint32_t calledEntry = 0;       // the stub, when the error came from a handler
    uint32_t faultAddress = 0;      // the instruction, when guest code faulted
    bool faultInBlock = false;      // ... or only the start of its block (a memory fault)
    std::vector<uint32_t> callers;  // return addresses into guest code
};

// Empty (no entry, no fault, no callers) outside guest code.
GuestTrace currentGuestTrace();

// Calls the entry at this guest address on the calling thread and returns
// when it returns. A runtime error inside raises trEx here.
//
// A program whose end has been requested (requestGuestStop) is stopped at
// the next look (every kSliceMs); there, on the same thread,
// `betweenSlices` runs (the run's own end check, which may report) and the
// program ends: it is never resumed, since the emulator cannot say exactly
// where it stopped. So a program that never calls a command (a tight loop,
// a jump into zeroed memory) still ends when asked to, and one that is not
// asked runs on undisturbed.
void runGuestEntry(uint32_t entry, void (*betweenSlices)() = nullptr);

// Starts loading the emulator's library on a thread of its own, for a
// module about to run, and makes there the engine that run will use: both
// then overlap the rest of the run's set-up (the command modules) instead
// of following it. Later calls do nothing; runGuestEntry waits for them if
// they are still going.
void preloadEmulator();

// Any thread: asks the running program's emulator to stop at its next look
// (every kSliceMs), so that the end request reaches it even in a loop.
void requestGuestStop();

// For a runner of native code: forgets an earlier request as a new program
// starts, and the flag (nonzero once requested) that its loops read.
void clearGuestStop();
const volatile unsigned char* guestStopFlag();

}  // namespace trevok
