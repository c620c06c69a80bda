#include "cpu/Executor.h"

#include "cpu/CallProfile.h"
#include "cpu/ErrorLocation.h"
#include "cpu/GuestArena.h"
#include "cpu/ThunkTable.h"
#include "runtime/ErrorCapture.h"
#include "runtime/Errors.h"

#include <unicorn/unicorn.h>

// The build refuses older emulators too; this catches a stray older header.
static_assert(UC_API_MAJOR > 2 || (UC_API_MAJOR == 2 && UC_API_MINOR >= 1),
              "Unicorn 2.1.1 or newer is needed: run scripts/install-deps");

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <optional>
#include <utility>

namespace trevok {

namespace {

std::atomic<CallProfile*> installedProfile{nullptr};

enum class Fault { None, MemoryAccess, IllegalInstruction, DivideByZero, StackOverflow, Unknown };

const char* faultText(Fault fault) {
    switch (fault) {
        case Fault::MemoryAccess: return "Illegal memory address";
        case Fault::IllegalInstruction: return "Illegal instruction";
        case Fault::DivideByZero: return "Integer divide by zero";
        case Fault::StackOverflow: return "Stack overflow!";
        default: return "Unknown runtime exception";
    }
}

// x86 exception vectors as the emulator reports them.
Fault faultOfVector(uint32_t vector) {
    switch (vector) {
        case 0: return Fault::DivideByZero;
        case 6: return Fault::IllegalInstruction;
        case 12:  // stack segment
        case 13:  // general protection
        case 14: return Fault::MemoryAccess;
        default: return Fault::Unknown;
    }
}

// Instructions a program may not run: input and output, interrupt flag,
// halt, model-specific registers, system tables and control registers. They
// fault in the program's privilege level; this tells them from other
// protection faults, as the platform reports them as privileged
// instructions, which have no text of their own.
bool isPrivileged(const uint8_t* code) {
    size_t at = 0;
    while (at < 4 && (code[at] == 0x66 || code[at] == 0x67 || code[at] == 0xF2 || code[at] == 0xF3 ||
                      code[at] == 0x2E || code[at] == 0x3E || code[at] == 0x26 || code[at] == 0x36 ||
                      code[at] == 0x64 || code[at] == 0x65 || code[at] == 0xF0))
        ++at;
    const uint8_t op = code[at];
    if ((op >= 0xE4 && op <= 0xE7) || (op >= 0xEC && op <= 0xEF) || (op >= 0x6C && op <= 0x6F)) return true;
    if (op == 0xF4 || op == 0xFA || op == 0xFB) return true;
    if (op != 0x0F) return false;
    const uint8_t second = code[at + 1];
    return second == 0x00 || second == 0x01 || second == 0x06 || second == 0x08 || second == 0x09 ||
           second == 0x30 || second == 0x32 || second == 0x33 || (second >= 0x20 && second <= 0x23);
}

// The flat descriptors the program runs under, in the runtime page: ring 0
// code and data for the step down, ring 3 code and data for the program.
// Accessed bits are preset: the page is read-only to the emulated processor.
constexpr uint16_t kKernelData = 0x10;
constexpr uint16_t kUserCode = 0x18 | 3;
constexpr uint16_t kUserData = 0x20 | 3;
constexpr uint32_t kDescriptorCount = 5;
constexpr uint32_t kStepOffset = 64;  // the iret that enters ring 3

void writeRuntimePage(uint8_t* page) {
    const uint64_t descriptors[kDescriptorCount] = {
        0, 0x00CF9B000000FFFFull, 0x00CF93000000FFFFull, 0x00CFFB000000FFFFull, 0x00CFF3000000FFFFull};
    std::memcpy(page, descriptors, sizeof descriptors);
    page[kStepOffset] = 0xCF;  // iretd
}

// Where the entry returns to. The emulator stops before executing it; the
// hlt only matters if guest code jumps here on its own.
uint32_t exitAddress() {
    static const uint32_t address = [] {
        auto* code = static_cast<uint8_t*>(GuestArena::instance().allocate(16));
        if (!code) std::abort();
        std::memset(code, 0xF4, 16);
        return guestAddress(code);
    }();
    return address;
}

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
    void operator()(uc_engine* engine) const { uc_close(engine); }
};
using Engine = std::unique_ptr<uc_engine, EngineCloser>;

// Set by requestGuestStop from any thread; read by the slice timers.
std::atomic<bool> guestStopRequested{false};

// Looks at the running program every kSliceMs from a thread of its own and
// ends the emulator's current slice when `due` says so. A stop that arrives
// while no slice runs is lost, which only delays the next look by a period.
class SliceTimer {
public:
    template <typename Due>
    SliceTimer(uc_engine* engine, std::atomic<bool>& sliceEnded, Due due)
        : engine_(engine), sliceEnded_(sliceEnded), due_(std::move(due)), thread_([this] { tick(); }) {}
    ~SliceTimer() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    SliceTimer(const SliceTimer&) = delete;
    SliceTimer& operator=(const SliceTimer&) = delete;

private:
    void tick() {
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, std::chrono::milliseconds(GuestLimits::kSliceMs), [this] { return done_; })) {
            if (!due_()) continue;
            sliceEnded_.store(true);
            uc_emu_stop(engine_);
        }
    }

    uc_engine* engine_;
    std::atomic<bool>& sliceEnded_;
    std::function<bool()> due_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

class GuestRun {
public:
    explicit GuestRun(const GuestStack& stack)
        : thunks_(ThunkTable::instance()), arena_(GuestArena::instance()), stack_(stack) {}

    // False if the emulator could not be set up.
    bool prepare() {
        uc_engine* engine = nullptr;
        if (uc_open(UC_ARCH_X86, UC_MODE_32, &engine) != UC_ERR_OK) return false;
        engine_.reset(engine);
        return mapArena() && installHooks() && (!debugChecksEnabled() || watchMemoryAccess()) && setRegisters();
    }

    // Runs the entry to its return, or to the first error or fault, slice
    // by slice.
    void call(uint32_t entry, void (*betweenSlices)()) {
        *guestPointer<uint32_t>(frameAddress()) = entry;
        guestStopRequested.store(false);
        SliceTimer timer(engine_.get(), sliceEnded_, [this] { return sliceDue(); });
        for (uint32_t at = guestAddress(thunks_.runtimePage()) + kStepOffset;;) {
            uc_err status = uc_emu_start(engine_.get(), at, exitAddress(), 0, 0);
            if (pending_) std::rethrow_exception(pending_);
            if (fault_ == Fault::None && status != UC_ERR_OK) {
                fault_ = faultOfStatus(status);
                memoryFault_ = fault_ == Fault::MemoryAccess;
            }
            if (fault_ == Fault::None) {
                at = programCounter();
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
            if (!faultTrace_) faultTrace_ = traceFrom(programCounter());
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
        uint32_t esp = readRegister(UC_X86_REG_ESP);
        if (auto returnAddress = stackWord(esp)) trace.callers.push_back(*returnAddress);
        walkFrames(readRegister(UC_X86_REG_EBP), trace.callers);
        return trace;
    }

private:
    // The arena at the host's own addresses: the stubs readable and
    // executable only (guest code cannot rewrite them for later runs), the
    // stack's guard range not at all, everything else fully.
    bool mapArena() {
        struct Range {
            uint64_t begin, end;
            uint32_t protection;
        };
        uint64_t arenaBegin = guestAddress(arena_.base());
        uint64_t arenaEnd = arenaBegin + arena_.size();
        Range holes[] = {{thunks_.begin(), thunks_.protectedEnd(), UC_PROT_READ | UC_PROT_EXEC},
                         {stack_.guardBegin(), stack_.guardEnd(), UC_PROT_NONE}};
        if (holes[0].begin > holes[1].begin) std::swap(holes[0], holes[1]);
        uint64_t at = arenaBegin;
        for (const Range& hole : holes) {
            if (!map(at, hole.begin, UC_PROT_ALL)) return false;
            if (hole.protection != UC_PROT_NONE && !map(hole.begin, hole.end, hole.protection))
                return false;
            at = hole.end;
        }
        return map(at, arenaEnd, UC_PROT_ALL);
    }

    bool map(uint64_t begin, uint64_t end, uint32_t protection) {
        return begin == end ||
               uc_mem_map_ptr(engine_.get(), begin, end - begin, protection,
                              guestPointer<void>(static_cast<uint32_t>(begin))) == UC_ERR_OK;
    }

    bool installHooks() {
        uc_hook hook;
        return uc_hook_add(engine_.get(), &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&onThunk),
                           this, thunks_.callPoints(), thunks_.callPointsEnd() - 1) == UC_ERR_OK &&
               uc_hook_add(engine_.get(), &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&onInterrupt),
                           this, 1, 0) == UC_ERR_OK &&
               uc_hook_add(engine_.get(), &hook, UC_HOOK_MEM_INVALID,
                           reinterpret_cast<void*>(&onInvalidMemory), this, 1, 0) == UC_ERR_OK &&
               uc_hook_add(engine_.get(), &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&onSystemCall),
                           this, 1, 0, UC_X86_INS_SYSCALL) == UC_ERR_OK &&
               uc_hook_add(engine_.get(), &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&onSystemCall),
                           this, 1, 0, UC_X86_INS_SYSENTER) == UC_ERR_OK &&
               uc_hook_add(engine_.get(), &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&onPortIn),
                           this, 1, 0, UC_X86_INS_IN) == UC_ERR_OK &&
               uc_hook_add(engine_.get(), &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&onPortOut),
                           this, 1, 0, UC_X86_INS_OUT) == UC_ERR_OK;
    }

    // The emulator knows the exact instruction of a memory fault only while
    // some hook watches memory access; then every access takes its slow path
    // (some twenty times slower). Debug runs pay that so a fault names its
    // instruction; other runs name the start of the faulting block.
    bool watchMemoryAccess() {
        uc_hook hook;
        const uint32_t never = exitAddress();  // nothing reads or writes the exit's code
        preciseFaults_ = uc_hook_add(engine_.get(), &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                                     reinterpret_cast<void*>(&onWatchedAccess), this, never, never) == UC_ERR_OK;
        return preciseFaults_;
    }

    static void onWatchedAccess(uc_engine*, uc_mem_type, uint64_t, int, int64_t, void*) {}

    // The program runs in ring 3, where every privileged instruction faults.
    // The emulator starts in ring 0, so the run begins with an iret from a
    // ring 0 frame below the program's stack into the entry.
    bool setRegisters() {
        static const bool pageWritten = (writeRuntimePage(thunks_.runtimePage()), true);
        (void)pageWritten;
        // The entry is called like any cdecl function: a 16-byte aligned
        // stack below the return address.
        uint32_t esp = stack_.top() - 4;
        *guestPointer<uint32_t>(esp) = exitAddress();
        uc_x86_mmr gdt{};
        gdt.base = guestAddress(thunks_.runtimePage());
        gdt.limit = kDescriptorCount * 8 - 1;
        uint32_t kernelData = kKernelData, userData = kUserData;
        uint32_t frame = esp - 32;
        auto* words = guestPointer<uint32_t>(frame);
        words[1] = kUserCode;
        words[2] = 0x2;  // flags: only the always-set bit
        words[3] = esp;
        words[4] = kUserData;
        uint32_t zero = 0;
        uint16_t fpuControl = GuestLimits::kFpuControl;
        // SSE on, as an operating system would enable it (OSFXSR, OSXMMEXCPT).
        uint32_t cr4 = (1u << 9) | (1u << 10);
        return write(UC_X86_REG_GDTR, &gdt) && write(UC_X86_REG_SS, &kernelData) &&
               write(UC_X86_REG_DS, &userData) && write(UC_X86_REG_ES, &userData) &&
               write(UC_X86_REG_FS, &userData) && write(UC_X86_REG_GS, &userData) &&
               write(UC_X86_REG_ESP, &frame) && write(UC_X86_REG_EBP, &zero) &&
               write(UC_X86_REG_FPCW, &fpuControl) && write(UC_X86_REG_CR4, &cr4);
    }

    bool write(int reg, const void* value) {
        return uc_reg_write(engine_.get(), reg, value) == UC_ERR_OK;
    }

    uint32_t frameAddress() const { return stack_.top() - 4 - 32; }

    // A program is stopped from outside only when its end was requested:
    // the emulator's program counter after such a stop can name an earlier
    // block than the one that was running, so a stopped program is never
    // resumed. A quiet loop therefore pumps no window until it calls a
    // command, but the run's end requests (signals, the Runtime interface)
    // still reach it.
    bool sliceDue() const { return guestStopRequested.load(); }

    uint32_t readRegister(int reg) const {
        uint32_t value = 0;
        uc_reg_read(engine_.get(), reg, &value);
        return value;
    }

    uint32_t programCounter() const { return readRegister(UC_X86_REG_EIP); }

    // A word of the guest stack; guest code may have set the registers to
    // anything, so nothing outside the stack is read.
    std::optional<uint32_t> stackWord(uint32_t address) const {
        if (address < stack_.guardEnd() || address > stack_.top() - 4 || address % 4 != 0) return std::nullopt;
        return *guestPointer<const uint32_t>(address);
    }

    // Each frame begins with the caller's frame pointer and the return
    // address; the entry's caller had none (EBP 0) and returns to the exit.
    void walkFrames(uint32_t ebp, std::vector<uint32_t>& callers) const {
        constexpr size_t kMostFrames = 16;
        while (callers.size() < kMostFrames) {
            auto next = stackWord(ebp);
            auto returnAddress = stackWord(ebp + 4);
            if (!next || !returnAddress || *returnAddress == exitAddress()) return;
            callers.push_back(*returnAddress);
            if (*next <= ebp) return;
            ebp = *next;
        }
    }

    GuestTrace traceFrom(uint32_t instruction) const {
        GuestTrace trace;
        trace.faultAddress = instruction;
        walkFrames(readRegister(UC_X86_REG_EBP), trace.callers);
        return trace;
    }

    static Fault faultOfStatus(uc_err status) {
        switch (status) {
            case UC_ERR_INSN_INVALID: return Fault::IllegalInstruction;
            case UC_ERR_READ_UNMAPPED:
            case UC_ERR_WRITE_UNMAPPED:
            case UC_ERR_FETCH_UNMAPPED:
            case UC_ERR_READ_PROT:
            case UC_ERR_WRITE_PROT:
            case UC_ERR_FETCH_PROT:
            case UC_ERR_READ_UNALIGNED:
            case UC_ERR_WRITE_UNALIGNED:
            case UC_ERR_FETCH_UNALIGNED: return Fault::MemoryAccess;
            default: return Fault::Unknown;
        }
    }

    // Called from the emulator's hooks, where the registers are those at
    // the fault (the program counter too, but for a memory fault outside
    // debug runs only the start of its block).
    void stop(Fault fault) {
        if (fault_ == Fault::None) {
            fault_ = fault;
            faultTrace_ = traceFrom(programCounter());
        }
        uc_emu_stop(engine_.get());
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
                    std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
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
            uc_emu_stop(self->engine_.get());
        }
        self->currentStub_ = 0;
    }

    static void onInterrupt(uc_engine*, uint32_t vector, void* context) {
        auto* self = static_cast<GuestRun*>(context);
        Fault fault = faultOfVector(vector);
        if (vector == 13) {
            const auto* code = guestPointer<const uint8_t>(self->programCounter());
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
        bool inGuard = address >= self->stack_.guardBegin() && address < self->stack_.guardEnd();
        self->stop(inGuard ? Fault::StackOverflow : Fault::MemoryAccess);
        self->memoryFault_ = true;
        return false;
    }

    ThunkTable& thunks_;
    GuestArena& arena_;
    const GuestStack& stack_;
    Engine engine_;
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
