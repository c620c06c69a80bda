#include "cpu/GuestMachine.h"

#include "cpu/GuestArena.h"
#include "cpu/ThunkTable.h"
#include "runtime/Errors.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

namespace trevok {

namespace {
// The flat descriptors the program runs under, in the runtime page: ring 0
// code and data for the step down, ring 3 code and data for the program.
// Accessed bits are preset: the page is read-only to the emulated processor.
constexpr uint16_t kKernelData = 0x10;
constexpr uint16_t kUserCode = 0x18 | 3;
constexpr uint16_t kUserData = 0x20 | 3;
constexpr uint32_t kDescriptorCount = 5;
constexpr uint32_t kStepOffset = 64;  // the iret that enters ring 3

void writeRuntimePage(uint8_t* page) {
    const uint64_t descriptors[kDescriptorCount] = {0, 0x00CF9B000000FFFFull, 0x00CF93000000FFFFull,
                                                    0x00CFFB000000FFFFull, 0x00CFF3000000FFFFull};
    std::memcpy(page, descriptors, sizeof descriptors);
    page[kStepOffset] = 0xCF;  // iretd
}
}  // namespace

uint32_t exitAddress() {
    static const uint32_t address = [] {
        auto* code = static_cast<uint8_t*>(GuestArena::instance().allocate(16));
        if (!code) std::abort();
        std::memset(code, 0xF4, 16);
        return guestAddress(code);
    }();
    return address;
}

namespace {
struct EngineSlot {
    std::mutex lock;
    std::condition_variable made;
    bool pending = false;
    Engine engine;
};

// Never destroyed: the library's loading thread may still be making the
// engine (or signalling it made) while the process ends, and an engine left
// untaken is not closed then either (the library's table may already be
// gone; the process's end frees it anyway).
EngineSlot& engineSlot() {
    alignas(EngineSlot) static unsigned char storage[sizeof(EngineSlot)];
    static EngineSlot* const slot = std::construct_at(reinterpret_cast<EngineSlot*>(storage));
    return *slot;
}
}  // namespace

void PreparedEngine::expect() {
    std::lock_guard hold(engineSlot().lock);
    engineSlot().pending = true;
}

void PreparedEngine::prepare() {
    Engine engine;
    try {
        const EmulatorLibrary& library = emulator();
        uc_engine* made = nullptr;
        uint32_t unused = 0;
        if (library.uc_open(UC_ARCH_X86, UC_MODE_32, &made) == UC_ERR_OK) {
            engine.reset(made);
            // Any first call sets the engine up; reading a register changes nothing.
            library.uc_reg_read(made, UC_X86_REG_EAX, &unused);
        }
    } catch (const platform::LibraryUnavailable&) {
        // The run that needs the library reports it.
    }
    EngineSlot& slot = engineSlot();
    {
        std::lock_guard hold(slot.lock);
        slot.engine = std::move(engine);
        slot.pending = false;
    }
    slot.made.notify_all();
}

Engine PreparedEngine::take() {
    EngineSlot& slot = engineSlot();
    std::unique_lock hold(slot.lock);
    slot.made.wait(hold, [&] { return !slot.pending; });
    return std::move(slot.engine);
}

GuestMachine::GuestMachine(const GuestStack& stack)
    : thunks_(ThunkTable::instance()), arena_(GuestArena::instance()), stack_(stack) {}

bool GuestMachine::open() {
    const EmulatorLibrary* library = nullptr;
    try {
        library = &emulator();
    } catch (const platform::LibraryUnavailable& missing) {
        raise(missing.text);
    }
    engine_ = PreparedEngine::take();
    if (!engine_) {
        uc_engine* engine = nullptr;
        if (library->uc_open(UC_ARCH_X86, UC_MODE_32, &engine) != UC_ERR_OK) return false;
        engine_.reset(engine);
    }
    return mapArena() && setRegisters();
}

uint32_t GuestMachine::startAddress() const {
    return guestAddress(thunks_.runtimePage()) + kStepOffset;
}

uint32_t GuestMachine::frameAddress() const { return stack_.top() - 4 - 32; }

uint32_t GuestMachine::readRegister(int reg) const {
    uint32_t value = 0;
    emulator().uc_reg_read(engine_.get(), reg, &value);
    return value;
}

bool GuestMachine::mapArena() {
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

bool GuestMachine::map(uint64_t begin, uint64_t end, uint32_t protection) {
    return begin == end ||
           emulator().uc_mem_map_ptr(engine_.get(), begin, end - begin, protection,
                                     guestPointer<void>(static_cast<uint32_t>(begin))) == UC_ERR_OK;
}

// The program runs in ring 3, where every privileged instruction faults.
// The emulator starts in ring 0, so the run begins with an iret from a
// ring 0 frame below the program's stack into the entry.
bool GuestMachine::setRegisters() {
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

bool GuestMachine::write(int reg, const void* value) {
    return emulator().uc_reg_write(engine_.get(), reg, value) == UC_ERR_OK;
}

}  // namespace trevok
