// The emulated machine a program runs on: a Unicorn x86 engine with the
// whole guest arena mapped at its host addresses, flat ring 3 descriptors,
// and the guest stack with its entry frame ready for the iret that starts
// the program. Inside src/cpu only: it is the one folder that sees Unicorn.
#pragma once

#include "cpu/EmulatorLibrary.h"
#include "cpu/Executor.h"
#include "cpu/GuestArena.h"

#include <unicorn/unicorn.h>

#include <cstdint>
#include <memory>

namespace trevok {

class ThunkTable;

// Where the entry returns to. The emulator stops before executing it; the
// hlt only matters if guest code jumps here on its own.
uint32_t exitAddress();

// The guest's stack with an unmapped guard range below it.
class GuestStack {
public:
    GuestStack()
        : block_(static_cast<uint8_t*>(GuestArena::instance().allocatePages(
              GuestLimits::kGuardBytes + GuestLimits::kStackBytes))) {}
    ~GuestStack() { GuestArena::instance().release(block_); }
    GuestStack(const GuestStack&) = delete;
    GuestStack& operator=(const GuestStack&) = delete;

    bool valid() const { return block_ != nullptr; }
    uint32_t guardBegin() const { return guestAddress(block_); }
    uint32_t guardEnd() const { return guardBegin() + GuestLimits::kGuardBytes; }
    uint32_t top() const { return guardEnd() + GuestLimits::kStackBytes; }

private:
    uint8_t* block_;
};

struct EngineCloser {
    void operator()(uc_engine* engine) const { emulator().uc_close(engine); }
};
using Engine = std::unique_ptr<uc_engine, EngineCloser>;

// An engine made ahead of the run that takes it. Its first use sets the
// emulator up (its translation buffer, whose first page the kernel may
// take long to find), which the loading thread does while the run is
// still being set up. `expect` comes before the thread starts, `prepare`
// runs on it, `take` waits for it and answers null if it made nothing.
class PreparedEngine {
public:
    static void expect();
    static void prepare();
    static Engine take();
};

class GuestMachine {
public:
    explicit GuestMachine(const GuestStack& stack);

    // False if the emulator could not be set up.
    bool open();

    uc_engine* engine() const { return engine_.get(); }
    const GuestStack& stack() const { return stack_; }
    // The iret that steps down from ring 0 into the program.
    uint32_t startAddress() const;
    // The word of the entry frame that the iret jumps to: the entry's address.
    uint32_t frameAddress() const;
    uint32_t readRegister(int reg) const;
    uint32_t programCounter() const { return readRegister(UC_X86_REG_EIP); }

private:
    // The arena at the host's own addresses: the stubs readable and
    // executable only (guest code cannot rewrite them for later runs), the
    // stack's guard range not at all, everything else fully.
    bool mapArena();
    bool map(uint64_t begin, uint64_t end, uint32_t protection);

    bool setRegisters();
    bool write(int reg, const void* value);

    ThunkTable& thunks_;
    GuestArena& arena_;
    const GuestStack& stack_;
    Engine engine_;
};

}  // namespace trevok
