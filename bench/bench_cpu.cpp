// The executor's costs: calls from module code into commands with 1, 4 and 8
// arguments (target for one argument: at most 50 ns) and, for the emulator's
// own share of them, into a function of the module; guest stores, and a
// loop of plain arithmetic, each beside the same work done natively (a
// native caller invoking the same handlers, a native store loop). The modules
// are assembled here, so the numbers do not depend on a compiler's choices;
// they run through runGuestEntry alone, without a window or command modules.
#include "cpu/Executor.h"
#include "cpu/GuestArena.h"
#include "formats/ModuleFormat.h"
#include "runtime/CommandRegistry.h"
#include "trevok/runtime.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <vector>

namespace trevok {
namespace {

// Marks read the thread's CPU time: the emulator runs on the calling thread,
// and other work on a shared machine does not count against either side.
double marks[2];
int markCount = 0;

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BenchMark() { marks[markCount++ % 2] = threadSeconds(); }
int32_t BenchEcho(int32_t value) { return value; }
int32_t BenchSum4(int32_t a, int32_t b, int32_t c, int32_t d) { return a + b + c + d; }
int32_t BenchSum8(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g,
                  int32_t h) {
    return a + b + c + d + e + f + g + h;
}
float BenchHalf(float value) { return value * 0.5f; }

const char kMark[] = "BenchMark";
const char kEcho[] = "%BenchEcho%value";
const char kSum4[] = "%BenchSum4%a%b%c%d";
const char kSum8[] = "%BenchSum8%a%b%c%d%e%f%g%h";
const char kHalf[] = "#BenchHalf#value";

struct Command {
    const char* linkName;
    Handler handler;
    uint8_t args;
};
const Command kEcho1{"_fbenchecho", handler<&BenchEcho>(), 1};
const Command kSum4Args{"_fbenchsum4", handler<&BenchSum4>(), 4};
const Command kSum8Args{"_fbenchsum8", handler<&BenchSum8>(), 8};

// A little assembler for the loops below: bytes, and calls recorded as
// relative fixups (the field holds -4, as compilers leave it).
class Assembler {
public:
    Assembler& bytes(std::initializer_list<uint8_t> code) {
        image_.blob.insert(image_.blob.end(), code);
        return *this;
    }
    Assembler& word(int32_t value) {
        auto* p = reinterpret_cast<const uint8_t*>(&value);
        image_.blob.insert(image_.blob.end(), p, p + 4);
        return *this;
    }
    Assembler& call(const char* linkName) {
        bytes({0xE8});
        image_.relative.push_back(ModuleRecord{linkName, static_cast<int32_t>(image_.blob.size())});
        return word(-4);
    }
    int32_t here() const { return static_cast<int32_t>(image_.blob.size()); }
    // call rel32 to a place in this code, known later: answers the field
    Assembler& callLocal(int32_t& field) {
        bytes({0xE8});
        field = here();
        return word(0);
    }
    void aimAt(int32_t field, int32_t target) {
        const int32_t relative = target - (field + 4);
        std::memcpy(image_.blob.data() + field, &relative, 4);
    }
    Assembler& padTo(int32_t size) {
        image_.blob.resize(static_cast<size_t>(size), 0x90);
        return *this;
    }
    // jnz back to `target` (short form)
    Assembler& jnzTo(int32_t target) {
        return bytes({0x75, static_cast<uint8_t>(target - (here() + 2))});
    }

    uint32_t link() {
        CommandRegistry& registry = CommandRegistry::instance();
        registry.clear();
        registry.fill();
        registry.registerSymbol(kMark, handler<&BenchMark>());
        registry.registerSymbol(kEcho, handler<&BenchEcho>());
        registry.registerSymbol(kSum4, handler<&BenchSum4>());
        registry.registerSymbol(kSum8, handler<&BenchSum8>());
        registry.registerSymbol(kHalf, handler<&BenchHalf>());
        auto bytes = serializeModuleImage(image_);
        const char* failure = nullptr;
        uint32_t entry = runtimeLinkModule(bytes.data(), bytes.size(), &failure);
        if (!entry) throw std::runtime_error(failure);
        return entry;
    }

private:
    ModuleImage image_;
};

// push esi; mark; mov esi, N; L: push esi (args times); call; add esp, 4 * args;
// dec esi; jnz L; mark; pop esi; ret
// A float result is popped off the x87 stack (fstp st0), as a caller would.
uint32_t callLoop(const char* command, int32_t calls, bool floatResult = false, uint8_t args = 1) {
    Assembler code;
    code.bytes({0x56}).call("_fbenchmark").bytes({0xBE}).word(calls);
    int32_t loop = code.here();
    for (uint8_t i = 0; i < args; ++i) code.bytes({0x56});
    code.call(command);
    if (floatResult) code.bytes({0xDD, 0xD8});
    code.bytes({0x83, 0xC4, static_cast<uint8_t>(4 * args), 0x4E}).jnzTo(loop);
    code.call("_fbenchmark").bytes({0x5E, 0xC3});
    return code.link();
}

// Times the marked part of each run; reports CPU nanoseconds per loop step.
void runTimed(benchmark::State& state, uint32_t entry, int64_t steps) {
    double seconds = 0;
    for (auto _ : state) {
        runGuestEntry(entry);
        double elapsed = marks[1] - marks[0];
        state.SetIterationTime(elapsed);
        seconds += elapsed;
    }
    state.SetItemsProcessed(state.iterations() * steps);
    state.counters["ns_per_item"] = seconds * 1e9 / static_cast<double>(state.iterations() * steps);
}

void CallIntoCommand(benchmark::State& state, const Command& command) {
    constexpr int32_t kCalls = 1'000'000;
    runTimed(state, callLoop(command.linkName, kCalls, false, command.args), kCalls);
}
BENCHMARK_CAPTURE(CallIntoCommand, 1arg, kEcho1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK_CAPTURE(CallIntoCommand, 4args, kSum4Args)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK_CAPTURE(CallIntoCommand, 8args, kSum8Args)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// The reference: native code calling the same handler through its invoker,
// the way the runtime's own tests and tools call commands.
void NativeCallIntoCommand(benchmark::State& state, const Command& command) {
    uint32_t args[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Invoker invoke = command.handler.invoke;
    benchmark::DoNotOptimize(invoke);
    for (auto _ : state) {
        benchmark::DoNotOptimize(invoke(args));
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(NativeCallIntoCommand, 1arg, kEcho1);
BENCHMARK_CAPTURE(NativeCallIntoCommand, 4args, kSum4Args);
BENCHMARK_CAPTURE(NativeCallIntoCommand, 8args, kSum8Args);

// The emulator's own share of a command call: the same loop calling a
// function of the module on another page (mov eax, [esp + 4]; ret), so the
// call and the return each cross pages as a call into a stub does.
void CallIntoGuestCode(benchmark::State& state) {
    constexpr int32_t kCalls = 1'000'000;
    Assembler code;
    int32_t field = 0;
    code.bytes({0x56}).call("_fbenchmark").bytes({0xBE}).word(kCalls);
    const int32_t loop = code.here();
    code.bytes({0x56}).callLocal(field).bytes({0x83, 0xC4, 0x04, 0x4E}).jnzTo(loop);
    code.call("_fbenchmark").bytes({0x5E, 0xC3});
    code.padTo(8192);
    code.aimAt(field, code.here());
    code.bytes({0x8B, 0x44, 0x24, 0x04, 0xC3});
    runTimed(state, code.link(), kCalls);
}
BENCHMARK(CallIntoGuestCode)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void CallIntoFloatCommand(benchmark::State& state) {
    constexpr int32_t kCalls = 1'000'000;
    runTimed(state, callLoop("_fbenchhalf", kCalls, true), kCalls);
}
BENCHMARK(CallIntoFloatCommand)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// mark; push esi; push edi; xor eax, eax; mov esi, N;
// L: imul edi, esi, 3; add eax, edi; xor eax, esi; dec esi; jnz L; pop edi; pop esi; mark; ret
void ArithmeticLoop(benchmark::State& state) {
    constexpr int32_t kSteps = 50'000'000;
    Assembler code;
    code.call("_fbenchmark").bytes({0x56, 0x57, 0x31, 0xC0, 0xBE}).word(kSteps);
    int32_t loop = code.here();
    code.bytes({0x6B, 0xFE, 0x03, 0x01, 0xF8, 0x31, 0xF0, 0x4E}).jnzTo(loop);
    code.bytes({0x5F, 0x5E}).call("_fbenchmark").bytes({0xC3});
    runTimed(state, code.link(), kSteps);
}
BENCHMARK(ArithmeticLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same three operations a step, natively.
void NativeArithmeticLoop(benchmark::State& state) {
    constexpr int32_t kSteps = 50'000'000;
    for (auto _ : state) {
        uint32_t eax = 0;
        for (uint32_t esi = kSteps; esi; --esi) {
            eax += esi * 3;
            eax ^= esi;
            benchmark::DoNotOptimize(eax);
        }
    }
    state.counters["items"] = kSteps;
}
BENCHMARK(NativeArithmeticLoop)->Unit(benchmark::kMillisecond);

// mark; push esi; sub esp, 16; mov esi, N;
// L: mov [esp], esi; mov [esp+4], esi; mov [esp+8], esi; mov [esp+12], esi; dec esi; jnz L;
// add esp, 16; pop esi; mark; ret
void GuestStores(benchmark::State& state) {
    constexpr int32_t kSteps = 10'000'000;
    Assembler code;
    code.call("_fbenchmark").bytes({0x56, 0x83, 0xEC, 0x10, 0xBE}).word(kSteps);
    int32_t loop = code.here();
    code.bytes({0x89, 0x34, 0x24, 0x89, 0x74, 0x24, 0x04, 0x89, 0x74, 0x24, 0x08, 0x89, 0x74, 0x24,
                0x0C, 0x4E})
        .jnzTo(loop);
    code.bytes({0x83, 0xC4, 0x10, 0x5E}).call("_fbenchmark").bytes({0xC3});
    runTimed(state, code.link(), kSteps * 4);
}
BENCHMARK(GuestStores)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same four stores a step, natively, into memory the compiler must write.
void NativeStores(benchmark::State& state) {
    constexpr int32_t kSteps = 10'000'000;
    uint32_t slots[4];
    for (auto _ : state) {
        for (int32_t i = kSteps; i; --i) {
            slots[0] = i, slots[1] = i, slots[2] = i, slots[3] = i;
            benchmark::ClobberMemory();
        }
    }
    benchmark::DoNotOptimize(slots);
    state.counters["items"] = kSteps * 4;
}
BENCHMARK(NativeStores)->Unit(benchmark::kMillisecond);

// Allocation and freeing with many free gaps in guest memory: every other
// block of a long run freed, then blocks of a size no gap holds allocated and
// freed again. Beside the C library's allocator with the same pattern.
template <typename Allocate, typename Release>
void churnWithGaps(benchmark::State& state, Allocate allocate, Release release) {
    constexpr int kBlocks = 200'000;
    std::vector<void*> blocks(kBlocks);
    for (void*& block : blocks) block = allocate(48);
    for (int i = 0; i < kBlocks; i += 2) release(blocks[i]);
    for (auto _ : state) {
        void* block = allocate(96);
        benchmark::DoNotOptimize(block);
        release(block);
    }
    for (int i = 1; i < kBlocks; i += 2) release(blocks[i]);
    state.counters["gaps"] = kBlocks / 2;
}

void ArenaAllocateWithGaps(benchmark::State& state) {
    GuestArena& arena = GuestArena::instance();
    churnWithGaps(
        state, [&](size_t bytes) { return arena.allocate(bytes); },
        [&](void* block) { arena.release(block); });
}
BENCHMARK(ArenaAllocateWithGaps);

void MallocWithGaps(benchmark::State& state) {
    // calloc: arena blocks come zeroed.
    churnWithGaps(
        state, [](size_t bytes) { return std::calloc(1, bytes); },
        [](void* block) { std::free(block); });
}
BENCHMARK(MallocWithGaps);

}  // namespace
}  // namespace trevok

BENCHMARK_MAIN();
