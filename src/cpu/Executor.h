// Runs a compiled program's entry (32-bit x86 code in the guest arena) in
// the CPU emulator.
//
// Calls into stubs of the ThunkTable become calls of the native handlers on
// the calling thread. A trEx from a handler ends the emulation and is thrown
// again here; a processor fault in guest code raises the runtime error of its
// kind ("Integer divide by zero", "Illegal memory address", ...).
#pragma once

#include <cstdint>

namespace trevok {

struct GuestLimits {
    static constexpr uint32_t kStackBytes = 1u << 20;
    static constexpr uint32_t kGuardBytes = 64u << 10;  // below the stack, never mapped
    static constexpr uint16_t kFpuControl = 0x003F;     // 24-bit precision, nearest, all masked
    static constexpr int kSliceMs = 50;
};

// Calls the entry at this guest address on the calling thread and returns
// when it returns. A runtime error inside raises trEx here.
//
// A program that calls no command for kSliceMs, or one whose end has been
// requested (requestGuestStop), is stopped between two slices; there, on the
// same thread, `betweenSlices` runs (the run checks for end requests and a
// window close) and may raise to end the program. So a program that never
// calls a command (a tight loop, a jump into zeroed memory) still ends when
// asked to.
void runGuestEntry(uint32_t entry, void (*betweenSlices)() = nullptr);

// Any thread: asks the running program's emulator to stop at its next look
// (every kSliceMs), so that the end request reaches it even in a loop.
void requestGuestStop();

}  // namespace trevok
