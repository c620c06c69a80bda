#include "cpu/Executor.h"

#include "cpu/CallProfile.h"
#include "cpu/ErrorLocation.h"
#include "cpu/GuestArena.h"
#include "cpu/GuestFaults.h"
#include "cpu/GuestMachine.h"
#include "cpu/SliceTimer.h"
#include "cpu/StackWalk.h"
#include "cpu/ThunkTable.h"
#include "runtime/ErrorCapture.h"
#include "runtime/Errors.h"

#include <unicorn/unicorn.h>

// The build refuses older emulators too; this catches a stray older header.
static_assert(UC_API_MAJOR > 2 || (UC_API_MAJOR == 2 && UC_API_MINOR >= 1),
              "Unicorn 2.1.1 or newer is needed: run scripts/install-deps");

#include <atomic>
#include <chrono>
#include <exception>
#include <optional>

namespace trevok {

namespace {

std::atomic<CallProfile*> installedProfile{nullptr};

// Set by requestGuestStop from any thread; read by the slice timers.
std::atomic<bool> guestStopRequested{false};

class GuestRun {
public:
    explicit GuestRun(const GuestStack& stack)
        : thunks_(ThunkTable::instance()), arena_(GuestArena::instance()), machine_(stack) {}

    // False if the emulator could not be set up.
    bool prepare() {
        return machine_.open() && installHooks() && (!debugChecksEnabled() || watchMemoryAccess());
    }

    // Runs the entry to its return, or to the first error or fault, slice
    // by slice.
    void call(uint32_t entry, void (*betweenSlices)()) {
        *guestPointer<uint32_t>(machine_.frameAddress()) = entry;
        guestStopRequested.store(false);
        SliceTimer timer(machine_.engine(), sliceEnded_, [this] { return sliceDue(); });
        for (uint32_t at = machine_.startAddress();;) {
            uc_err status = emulator().uc_emu_start(machine_.engine(), at, exitAddress(), 0, 0);
            if (pending_) std::rethrow_exception(pending_);
            if (fault_ == Fault::None && status != UC_ERR_OK) {
                fault_ = faultOfStatus(status);
                memoryFault_ = fault_ == Fault::MemoryAccess;
            }
            if (fault_ == Fault::None) {
                at = machine_.programCounter();
                if (at == exitAddress()) return;
                if (sliceEnded_.exchange(false)) {
                    // Only an end stops a slice, and the place it stopped
                    // at cannot be trusted: end here if the run's own check
                    // did not.
                    if (betweenSlices) betweenSlices();
                    raiseSilent();
                }
                fault_ = Fault::Unknown;
            }
            if (!faultTrace_) faultTrace_ = traceFrom(machine_.programCounter());
            faultTrace_->faultInBlock = memoryFault_ && !preciseFaults_;
            raise(faultText(fault_));
        }
    }

    // Only meaningful while a handler runs or a fault is being raised.
    GuestTrace trace() const {
        if (faultTrace_) return *faultTrace_;
        if (!currentStub_) return {};
        GuestTrace trace;
        trace.calledEntry = currentStub_;
        uint32_t esp = machine_.readRegister(UC_X86_REG_ESP);
        if (auto returnAddress = stackWord(machine_.stack(), esp))
            trace.callers.push_back(*returnAddress);
        walkFrames(machine_.stack(), machine_.readRegister(UC_X86_REG_EBP), trace.callers);
        return trace;
    }

private:
    bool installHooks() {
        uc_hook hook;
        return emulator().uc_hook_add(machine_.engine(), &hook, UC_HOOK_CODE,
                                      reinterpret_cast<void*>(&onThunk), this, thunks_.callPoints(),
                                      thunks_.callPointsEnd() - 1) == UC_ERR_OK &&
               emulator().uc_hook_add(machine_.engine(), &hook, UC_HOOK_INTR,
                                      reinterpret_cast<void*>(&onInterrupt), this, 1,
                                      0) == UC_ERR_OK &&
               emulator().uc_hook_add(machine_.engine(), &hook, UC_HOOK_MEM_INVALID,
                                      reinterpret_cast<void*>(&onInvalidMemory), this, 1,
                                      0) == UC_ERR_OK &&
               emulator().uc_hook_add(machine_.engine(), &hook, UC_HOOK_INSN,
                                      reinterpret_cast<void*>(&onSystemCall), this, 1, 0,
                                      UC_X86_INS_SYSCALL) == UC_ERR_OK &&
               emulator().uc_hook_add(machine_.engine(), &hook, UC_HOOK_INSN,
                                      reinterpret_cast<void*>(&onSystemCall), this, 1, 0,
                                      UC_X86_INS_SYSENTER) == UC_ERR_OK &&
               emulator().uc_hook_add(machine_.engine(), &hook, UC_HOOK_INSN,
                                      reinterpret_cast<void*>(&onPortIn), this, 1, 0,
                                      UC_X86_INS_IN) == UC_ERR_OK &&
               emulator().uc_hook_add(machine_.engine(), &hook, UC_HOOK_INSN,
                                      reinterpret_cast<void*>(&onPortOut), this, 1, 0,
                                      UC_X86_INS_OUT) == UC_ERR_OK;
    }

    // The emulator knows the exact instruction of a memory fault only while
    // some hook watches memory access; then every access takes its slow path
    // (some twenty times slower). Debug runs pay that so a fault names its
    // instruction; other runs name the start of the faulting block.
    bool watchMemoryAccess() {
        uc_hook hook;
        const uint32_t never = exitAddress();  // nothing reads or writes the exit's code
        preciseFaults_ =
            emulator().uc_hook_add(machine_.engine(), &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                                   reinterpret_cast<void*>(&onWatchedAccess), this, never,
                                   never) == UC_ERR_OK;
        return preciseFaults_;
    }

    static void onWatchedAccess(uc_engine*, uc_mem_type, uint64_t, int, int64_t, void*) {}

    // A program is stopped from outside only when its end was requested:
    // the emulator's program counter after such a stop can name an earlier
    // block than the one that was running, so a stopped program is never
    // resumed. A quiet loop therefore pumps no window until it calls a
    // command, but the run's end requests (signals, the Runtime interface)
    // still reach it.
    bool sliceDue() const { return guestStopRequested.load(); }

    GuestTrace traceFrom(uint32_t instruction) const {
        GuestTrace trace;
        trace.faultAddress = instruction;
        walkFrames(machine_.stack(), machine_.readRegister(UC_X86_REG_EBP), trace.callers);
        return trace;
    }

    // Called from the emulator's hooks, where the registers are those at
    // the fault (the program counter too, but for a memory fault outside
    // debug runs only the start of its block).
    void stop(Fault fault) {
        if (fault_ == Fault::None) {
            fault_ = fault;
            faultTrace_ = traceFrom(machine_.programCounter());
        }
        emulator().uc_emu_stop(machine_.engine());
    }

    // Guest code reached a stub: call the native handler with the words on
    // the guest stack, hand its result back, and let the stub return.
    void callHandler(const Thunk& thunk) {
        const uint32_t esp = thunks_.callerStack();
        const Handler& handler = thunk.handler;
        const auto* args = guestPointer<const uint32_t>(esp + 4);
        if (!arena_.contains(args, handler.argCount * 4u)) return stop(Fault::MemoryAccess);
        // The handler checks each argument word as it decodes it.
        if (profile_) return storeResult(handler, timedInvoke(handler, args));
        storeResult(handler, handler.invoke(args));
    }

    uint32_t timedInvoke(const Handler& handler, const uint32_t* args) {
        using Clock = std::chrono::steady_clock;
        CallProfile::Charge& charge = profile_->handlers[handler.native];
        auto start = Clock::now();
        struct Charger {
            CallProfile::Charge& charge;
            Clock::time_point start;
            ~Charger() {
                charge.calls += 1;
                charge.nanoseconds += static_cast<uint64_t>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start)
                        .count());
            }
        } charger{charge, start};
        return handler.invoke(args);
    }

    void storeResult(const Handler& handler, uint32_t result) {
        if (handler.result != ResultKind::None)
            *guestPointer<uint32_t>(currentStub_ + ThunkTable::kResultSlotOffset) = result;
    }

    static void onThunk(uc_engine*, uint64_t address, uint32_t, void* context) {
        auto* self = static_cast<GuestRun*>(context);
        const auto callPoint = static_cast<uint32_t>(address);
        const Thunk* thunk = self->thunks_.thunkAt(callPoint);
        if (!thunk || self->pending_) return;
        self->currentStub_ = self->thunks_.stubOf(callPoint);
        // No exception may unwind through the emulator's C frames.
        try {
            self->callHandler(*thunk);
        } catch (...) {
            self->pending_ = std::current_exception();
            emulator().uc_emu_stop(self->machine_.engine());
        }
        self->currentStub_ = 0;
    }

    static void onInterrupt(uc_engine*, uint32_t vector, void* context) {
        auto* self = static_cast<GuestRun*>(context);
        Fault fault = faultOfVector(vector);
        if (vector == 13) {
            const auto* code = guestPointer<const uint8_t>(self->machine_.programCounter());
            if (self->arena_.contains(code, 16) && isPrivileged(code)) fault = Fault::Unknown;
        }
        self->stop(fault);
    }

    // System calls have no meaning for a program: the runtime is its only
    // system. The emulator would otherwise skip them.
    static void onSystemCall(uc_engine*, void* context) {
        static_cast<GuestRun*>(context)->stop(Fault::IllegalInstruction);
    }

    // Port access faults in ring 3 already; these only catch what the
    // emulator lets through.
    static uint32_t onPortIn(uc_engine*, uint32_t, int, void* context) {
        static_cast<GuestRun*>(context)->stop(Fault::Unknown);
        return 0;
    }
    static void onPortOut(uc_engine*, uint32_t, int, uint32_t, void* context) {
        static_cast<GuestRun*>(context)->stop(Fault::Unknown);
    }

    static bool onInvalidMemory(uc_engine*, uc_mem_type, uint64_t address, int, int64_t,
                                void* context) {
        auto* self = static_cast<GuestRun*>(context);
        bool inGuard = address >= self->machine_.stack().guardBegin() &&
                       address < self->machine_.stack().guardEnd();
        self->stop(inGuard ? Fault::StackOverflow : Fault::MemoryAccess);
        self->memoryFault_ = true;
        return false;
    }

    ThunkTable& thunks_;
    GuestArena& arena_;
    GuestMachine machine_;
    std::exception_ptr pending_;
    Fault fault_ = Fault::None;
    std::atomic<bool> sliceEnded_{false};
    std::optional<GuestTrace> faultTrace_;
    bool preciseFaults_ = false;
    bool memoryFault_ = false;  // reported by the memory hooks, which know only the block
    uint32_t currentStub_ = 0;  // while its handler runs
    CallProfile* profile_ = CallProfile::installed();
};

// The run whose guest code this thread is executing.
thread_local const GuestRun* activeRun = nullptr;

class ActiveRun {
public:
    explicit ActiveRun(const GuestRun& run) : previous_(activeRun) { activeRun = &run; }
    ~ActiveRun() { activeRun = previous_; }
    ActiveRun(const ActiveRun&) = delete;
    ActiveRun& operator=(const ActiveRun&) = delete;

private:
    const GuestRun* previous_;
};

}  // namespace

void CallProfile::install(CallProfile* profile) { installedProfile.store(profile); }

CallProfile* CallProfile::installed() { return installedProfile.load(); }

void requestGuestStop() { guestStopRequested.store(true); }

void clearGuestStop() { guestStopRequested.store(false); }

const volatile unsigned char* guestStopFlag() {
    // Native code reads the flag as a plain byte on every loop back-edge.
    static_assert(sizeof(guestStopRequested) == 1 && std::atomic<bool>::is_always_lock_free);
    return reinterpret_cast<const volatile unsigned char*>(&guestStopRequested);
}

void runGuestEntry(uint32_t entry, void (*betweenSlices)()) {
    setErrorCapture(&captureErrorLocation);
    GuestStack stack;
    if (!stack.valid()) raise("Stack overflow!");
    GuestRun run(stack);
    if (!run.prepare()) raise("Unknown runtime exception");
    ActiveRun active(run);
    run.call(entry, betweenSlices);
}

GuestTrace currentGuestTrace() { return activeRun ? activeRun->trace() : GuestTrace{}; }

}  // namespace trevok
