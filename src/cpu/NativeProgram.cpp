#include "cpu/NativeProgram.h"

#include "cpu/Executor.h"
#include "cpu/GuestArena.h"
#include "cpu/GuestFaults.h"
#include "cpu/GuestMachine.h"
#include "cpu/ThunkTable.h"
#include "runtime/CodeNames.h"
#include "runtime/ErrorCapture.h"
#include "runtime/Errors.h"
#include "runtime/HostRoutines.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace trevok {

namespace {

// What the runner hands the program (tr_native_bind); the generated
// prelude declares the same structure, and the ABI stamp names its shape.
struct NativeContext {
    uint8_t* window;
    uint32_t data;
    uint32_t frames;
    uint32_t framesLimit;
    const volatile unsigned char* endRequested;
    unsigned long stackFloor;
    void (*ended)();
    void (*overflow)();
    const void* (*resolve)(const char* name);
};

using BindFunction = const char* (*)(const NativeContext*);

// Host stack kept free below the program's deepest frame for the commands
// it calls (drawing, sound and file libraries among them).
constexpr size_t kHostStackReserve = size_t{512} << 10;

struct NativeProgram {
    void* handle = nullptr;  // never closed (nor its file): errors may name its code
    uint32_t data = 0;
    void (*main)() = nullptr;
    BindFunction bind = nullptr;
    uintptr_t codeBegin = 0, codeEnd = 0;
    // The runtime's native functions the program calls -> their names.
    std::unordered_map<const void*, std::string> entryNames;

    bool containsCode(uintptr_t pc) const { return pc >= codeBegin && pc < codeEnd; }
};

// Process-wide, as the linked blobs they belong to.
class NativePrograms {
public:
    static NativePrograms& instance() {
        static NativePrograms programs;
        return programs;
    }
    void add(std::unique_ptr<NativeProgram> program) {
        std::lock_guard lock(mutex_);
        uint32_t data = program->data;
        byEntry_[data] = std::move(program);
    }
    NativeProgram* find(uint32_t entry) const {
        std::lock_guard lock(mutex_);
        auto found = byEntry_.find(entry);
        return found == byEntry_.end() ? nullptr : found->second.get();
    }

private:
    mutable std::mutex mutex_;
    std::map<uint32_t, std::unique_ptr<NativeProgram>> byEntry_;
};

// ---- Loading ---------------------------------------------------------------

// The executable range of the loaded object that holds `symbol`.
bool findCode(const void* symbol, NativeProgram& program) {
    Dl_info info{};
    if (!dladdr(symbol, &info) || !info.dli_fbase) return false;
    struct Search {
        uintptr_t base;
        uintptr_t begin = 0, end = 0;
    } search{reinterpret_cast<uintptr_t>(info.dli_fbase)};
    dl_iterate_phdr(
        [](dl_phdr_info* object, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            uintptr_t lowest = UINTPTR_MAX;
            for (int i = 0; i < object->dlpi_phnum; ++i)
                if (object->dlpi_phdr[i].p_type == PT_LOAD)
                    lowest = std::min<uintptr_t>(lowest,
                                                 object->dlpi_addr + object->dlpi_phdr[i].p_vaddr);
            if (lowest != s->base) return 0;
            for (int i = 0; i < object->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = object->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
                s->begin = object->dlpi_addr + segment.p_vaddr;
                s->end = s->begin + segment.p_memsz;
            }
            return 1;
        },
        &search);
    program.codeBegin = search.begin;
    program.codeEnd = search.end;
    return search.end > search.begin;
}

// The runtime's entries by link name (the stubs of a link table), while a
// program is bound: each slot gets the handler's direct entry, noted with
// its name for error messages.
class EntryResolver {
public:
    EntryResolver(NativeProgram& program, const LinkTable& table)
        : program_(program), table_(table) {
        active_ = this;
    }
    ~EntryResolver() { active_ = nullptr; }
    EntryResolver(const EntryResolver&) = delete;
    EntryResolver& operator=(const EntryResolver&) = delete;

    static const void* resolve(const char* name) {
        if (!active_) return nullptr;
        auto found = active_->table_.find(std::string_view(name));
        if (found == active_->table_.end()) return hostRoutine(name);
        const Thunk* thunk = ThunkTable::instance().thunkOfStub(found->second);
        if (!thunk || !thunk->handler.direct) return nullptr;
        active_->program_.entryNames[thunk->handler.native] =
            CodeNames::instance().entryName(found->second);
        return thunk->handler.direct;
    }

private:
    static const void* hostRoutine(const char* name) {
        const HostRoutine* routine = findHostRoutine(name);
        if (!routine) return nullptr;
        active_->program_.entryNames[routine->handler.native] = routine->entryName;
        return routine->handler.direct;
    }

    NativeProgram& program_;
    const LinkTable& table_;
    static thread_local EntryResolver* active_;
};

thread_local EntryResolver* EntryResolver::active_ = nullptr;

// dlopen wants a file: the checked bytes go into an anonymous one, kept
// open with the program. (dlopen knows an object by its path: a number
// given back and taken again would answer the object loaded before.)
void* openSharedObject(std::span<const uint8_t> bytes, std::string& failure) {
    int fd = memfd_create("trevok-native-module", MFD_CLOEXEC);
    if (fd < 0) {
        failure = "cannot load its native code: no memory file";
        return nullptr;
    }
    for (size_t written = 0; written < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) {
            close(fd);
            failure = "cannot load its native code: cannot write the memory file";
            return nullptr;
        }
        written += static_cast<size_t>(n);
    }
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        close(fd);
        const char* why = dlerror();
        failure = std::string("cannot load its native code: ") + (why ? why : "dlopen failed");
    }
    return handle;
}

// ---- Running ---------------------------------------------------------------

// The native run on this thread: where a fault jumps back to, and what it was.
struct ActiveNative {
    NativeProgram* program = nullptr;
    void (*betweenSlices)() = nullptr;
    sigjmp_buf jump{};
    Fault fault = Fault::None;
    uintptr_t faultPc = 0;
};

thread_local ActiveNative* activeNative = nullptr;

bool inNativeWindow(const void* address) {
    const auto* window = GuestArena::instance().nativeWindow();
    const auto* p = static_cast<const uint8_t*>(address);
    return window && p >= window - ArenaMemory::kWindowGuard &&
           p < window + ArenaMemory::kWindowSpan + ArenaMemory::kWindowGuard;
}

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE};
struct sigaction previousActions[3];

// A fault of the program's own code in the window (or its division) jumps
// back to the runner, which raises it as the module tier would; any other
// fault goes to whoever handled it before.
void onFault(int signal, siginfo_t* info, void* context) {
    ActiveNative* active = activeNative;
    const auto* machine = static_cast<const ucontext_t*>(context);
    const auto pc = static_cast<uintptr_t>(machine->uc_mcontext.gregs[REG_RIP]);
    if (active && active->program->containsCode(pc) &&
        (signal == SIGFPE || inNativeWindow(info->si_addr))) {
        active->fault = signal == SIGFPE ? Fault::DivideByZero : Fault::MemoryAccess;
        active->faultPc = pc;
        siglongjmp(active->jump, 1);
    }
    for (size_t i = 0; i < std::size(kFaultSignals); ++i) {
        if (kFaultSignals[i] != signal) continue;
        const struct sigaction& previous = previousActions[i];
        if (previous.sa_flags & SA_SIGINFO) {
            previous.sa_sigaction(signal, info, context);
        } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
            previous.sa_handler(signal);
        } else {
            // The fault happens again on return and ends the process as before.
            sigaction(signal, &previous, nullptr);
        }
    }
}

// The fault handlers for the length of a native run.
class FaultHandlers {
public:
    FaultHandlers() {
        struct sigaction action {};
        action.sa_sigaction = &onFault;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(kFaultSignals); ++i)
            sigaction(kFaultSignals[i], &action, &previousActions[i]);
    }
    ~FaultHandlers() {
        for (size_t i = 0; i < std::size(kFaultSignals); ++i)
            sigaction(kFaultSignals[i], &previousActions[i], nullptr);
    }
    FaultHandlers(const FaultHandlers&) = delete;
    FaultHandlers& operator=(const FaultHandlers&) = delete;
};

class ActiveNativeScope {
public:
    explicit ActiveNativeScope(ActiveNative& active) { activeNative = &active; }
    ~ActiveNativeScope() { activeNative = nullptr; }
    ActiveNativeScope(const ActiveNativeScope&) = delete;
    ActiveNativeScope& operator=(const ActiveNativeScope&) = delete;
};

unsigned long hostStackFloor() {
    pthread_attr_t attributes;
    void* lowest = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
    pthread_attr_getstack(&attributes, &lowest, &size);
    pthread_attr_destroy(&attributes);
    return reinterpret_cast<uintptr_t>(lowest) + kHostStackReserve;
}

// Called by the program's loops once an end was requested.
void onEndRequested() {
    directEntryCalled = nullptr;
    if (activeNative && activeNative->betweenSlices) activeNative->betweenSlices();
    raiseSilent();
}

void onStackOverflow() {
    directEntryCalled = nullptr;
    raise(faultText(Fault::StackOverflow));
}

std::string describeNative(uintptr_t pc) {
    Dl_info info{};
    char offset[32];
    if (dladdr(reinterpret_cast<void*>(pc), &info) && info.dli_sname) {
        std::snprintf(offset, sizeof offset, "+0x%lx",
                      static_cast<unsigned long>(pc - reinterpret_cast<uintptr_t>(info.dli_saddr)));
        return info.dli_sname + std::string(offset);
    }
    std::snprintf(offset, sizeof offset, "native code+0x%lx",
                  static_cast<unsigned long>(pc - activeNative->program->codeBegin));
    return offset;
}

}  // namespace

std::string loadNativeProgram(std::span<const uint8_t> sharedObject, uint32_t data,
                              const LinkTable& table) {
    auto program = std::make_unique<NativeProgram>();
    program->data = data;
    std::string failure;
    program->handle = openSharedObject(sharedObject, failure);
    if (!program->handle) return failure;
    program->main = reinterpret_cast<void (*)()>(dlsym(program->handle, "__MAIN"));
    program->bind = reinterpret_cast<BindFunction>(dlsym(program->handle, "tr_native_bind"));
    if (!program->main || !program->bind ||
        !findCode(reinterpret_cast<const void*>(program->main), *program))
        return "cannot load its native code: it has no __MAIN or tr_native_bind";
    // The entries are bound here, so that a missing one is named before
    // anything runs; each run binds its own context.
    NativeContext context{};
    EntryResolver resolver(*program, table);
    context.resolve = &EntryResolver::resolve;
    if (const char* missing = program->bind(&context))
        return std::string("Can't find symbol: ") + missing;
    NativePrograms::instance().add(std::move(program));
    return {};
}

bool isNativeEntry(uint32_t entry) { return NativePrograms::instance().find(entry) != nullptr; }

void runNativeEntry(uint32_t entry, void (*betweenSlices)()) {
    setErrorCapture(&captureErrorLocation);
    NativeProgram* program = NativePrograms::instance().find(entry);
    GuestArena& arena = GuestArena::instance();
    if (!program || !arena.nativeWindow())
        raise("Native code cannot run here: the kernel gave the guest memory no native window");
    GuestStack frames;
    if (!frames.valid()) raise(faultText(Fault::StackOverflow));
    NativeContext context{arena.nativeWindow(), program->data,    frames.top(),
                          frames.guardEnd(),    guestStopFlag(),  hostStackFloor(),
                          &onEndRequested,      &onStackOverflow, nullptr};
    program->bind(&context);
    clearGuestStop();
    ActiveNative active;
    active.program = program;
    active.betweenSlices = betweenSlices;
    ActiveNativeScope scope(active);
    FaultHandlers handlers;
    directEntryCalled = nullptr;
    if (sigsetjmp(active.jump, 1) != 0) raise(faultText(active.fault));
    program->main();
}

std::optional<CodePlaces> currentNativePlaces() {
    ActiveNative* active = activeNative;
    if (!active) return std::nullopt;
    CodePlaces places;
    if (active->faultPc) {
        places.fault = describeNative(active->faultPc);
        return places;
    }
    if (directEntryCalled) {
        places.fromEntry = true;
        auto found = active->program->entryNames.find(directEntryCalled);
        if (found != active->program->entryNames.end()) places.entry = found->second;
    }
    void* frames[64];
    int count = backtrace(frames, 64);
    for (int i = 0; i < count; ++i) {
        auto pc = reinterpret_cast<uintptr_t>(frames[i]);
        // A return address names the call just before it.
        if (active->program->containsCode(pc)) places.callers.push_back(describeNative(pc - 1));
    }
    return places;
}

}  // namespace trevok
