// The executor's costs: one call from module code into a command (target:
// under 300 ns), and a loop of plain arithmetic in module code. The modules
// are assembled here, so the numbers do not depend on a compiler's choices;
// they run through runGuestEntry alone, without a window or command modules.
#include "cpu/Executor.h"
#include "runtime/CommandRegistry.h"
#include "runtime/ModuleFormat.h"
#include "trevok/runtime.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace trevok {
namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point marks[2];
int markCount = 0;

void BenchMark() { marks[markCount++ % 2] = Clock::now(); }
int32_t BenchEcho(int32_t value) { return value; }
float BenchHalf(float value) { return value * 0.5f; }

const char kMark[] = "BenchMark";
const char kEcho[] = "%BenchEcho%value";
const char kHalf[] = "#BenchHalf#value";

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
    // jnz back to `target` (short form)
    Assembler& jnzTo(int32_t target) { return bytes({0x75, static_cast<uint8_t>(target - (here() + 2))}); }

    uint32_t link() {
        CommandRegistry& registry = CommandRegistry::instance();
        registry.clear();
        registry.fill();
        registry.registerSymbol(kMark, handler<&BenchMark>());
        registry.registerSymbol(kEcho, handler<&BenchEcho>());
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

// push esi; mark; mov esi, N; L: push esi; call; add esp, 4; dec esi; jnz L; mark; pop esi; ret
// A float result is popped off the x87 stack (fstp st0), as a caller would.
uint32_t callLoop(const char* command, int32_t calls, bool floatResult = false) {
    Assembler code;
    code.bytes({0x56}).call("_fbenchmark").bytes({0xBE}).word(calls);
    int32_t loop = code.here();
    code.bytes({0x56}).call(command);
    if (floatResult) code.bytes({0xDD, 0xD8});
    code.bytes({0x83, 0xC4, 0x04, 0x4E}).jnzTo(loop);
    code.call("_fbenchmark").bytes({0x5E, 0xC3});
    return code.link();
}

// Times the marked part of each run; reports nanoseconds per loop step.
void runTimed(benchmark::State& state, uint32_t entry, int64_t steps) {
    double seconds = 0;
    for (auto _ : state) {
        runGuestEntry(entry);
        double elapsed = std::chrono::duration<double>(marks[1] - marks[0]).count();
        state.SetIterationTime(elapsed);
        seconds += elapsed;
    }
    state.SetItemsProcessed(state.iterations() * steps);
    state.counters["ns_per_step"] = seconds * 1e9 / static_cast<double>(state.iterations() * steps);
}

void CallIntoCommand(benchmark::State& state) {
    constexpr int32_t kCalls = 1'000'000;
    runTimed(state, callLoop("_fbenchecho", kCalls), kCalls);
}
BENCHMARK(CallIntoCommand)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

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

}  // namespace
}  // namespace trevok

BENCHMARK_MAIN();
