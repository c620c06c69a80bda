// The native tier against its references, in one run: the compute kernels of
// bench/programs/kernels.tb (an integer sieve, an insertion sort, a float
// particle step) as a native module, as a module (the emulator) and as the
// same C compiled here (target: native at most 1.3 times the C); a command
// of one argument called from native code (target: at most 5 ns); and the
// cost of the end-request poll on a loop's back-edge (the same native code
// built again without its polls). Times are the CPU time of the program's
// thread between its "start" and "stop" logs.
#include "BasicCompiler.h"
#include "Toolchain.h"
#include "cpu/Loader.h"
#include "cpu/NativeProgram.h"
#include "runtime/CommandRegistry.h"
#include "runtime/SilentDebugger.h"
#include "trevok/runtime.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

namespace trevok {
namespace {

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

class KernelTimer : public SilentDebugger {
public:
    void onLog(const char* text) override {
        if (std::strcmp(text, "start") == 0) start_ = threadSeconds();
        else if (std::strcmp(text, "stop") == 0) stop_ = threadSeconds();
        else result = text;
    }
    void onError(const char* text) override { failure = text; }
    double seconds() const { return stop_ - start_; }
    std::string result, failure;

private:
    double start_ = 0, stop_ = 0;
};

// Each way of running the kernels, linked once.
struct Programs {
    uint32_t module = 0, native = 0, nativeWithoutPolls = 0;
};

// The module linked, with its native code when given some.
uint32_t linkProgram(const std::vector<uint8_t>& module, const std::vector<uint8_t>& native = {}) {
    CommandRegistry::instance().clear();
    const LinkTable table = buildLinkTable(*runtimeGetRuntime());
    LinkResult linked = linkModule(module, table);
    if (!linked.ok()) throw std::runtime_error(linked.message());
    if (native.empty()) return linked.entry;
    if (std::string problem = loadNativeProgram(native, linked.entry, table); !problem.empty())
        throw std::runtime_error(problem);
    return linked.entry;
}

Programs buildPrograms() {
    using namespace basic;
    Compilation compilation =
        compileProgram("kernels.tb", folderReader(TREVOK_SOURCE_DIR "/bench/programs"),
                       runtimeBuiltins(), GeneratorOptions{false, true, true}, true);
    if (!compilation.ok()) throw std::runtime_error("kernels.tb: " + compilation.internalError);
    Programs programs;
    programs.module = linkProgram(compilation.module);
    programs.native = linkProgram(compilation.module, compilation.native);
    std::string withoutPolls = compilation.nativeSource;
    for (size_t at; (at = withoutPolls.find("TR_POLL();")) != std::string::npos;)
        withoutPolls.erase(at, std::strlen("TR_POLL();"));
    auto built = buildNativeModule(withoutPolls, compilation.module);
    if (auto* problem = std::get_if<std::string>(&built)) throw std::runtime_error(*problem);
    programs.nativeWithoutPolls =
        linkProgram(compilation.module, std::get<std::vector<uint8_t>>(built));
    return programs;
}

const Programs& programs() {
    static const Programs built = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        return buildPrograms();
    }();
    return built;
}

double runKernel(uint32_t entry, const char* kernel, std::string* result = nullptr) {
    KernelTimer timer;
    runtimeGetRuntime()->runProgram(entry, kernel, &timer, false, 0);
    if (!timer.failure.empty()) throw std::runtime_error(kernel + (": " + timer.failure));
    if (result) *result = timer.result;
    return timer.seconds();
}

// ---- the same kernels in C ---------------------------------------------------

int32_t sieveC(int32_t n) {
    std::vector<int32_t> flags(static_cast<size_t>(n) + 1);
    int32_t count = 0;
    for (int32_t i = 2; i <= n; ++i) {
        if (flags[i] != 0) continue;
        ++count;
        for (int32_t j = i + i; j <= n; j += i) flags[j] = 1;
    }
    return count;
}

int32_t sortC(int32_t n) {
    std::vector<int32_t> values(static_cast<size_t>(n));
    uint32_t seed = 12345;
    for (int32_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        values[i] = static_cast<int32_t>((seed >> 8) & 65535);
    }
    for (int32_t i = 1; i < n; ++i) {
        int32_t v = values[i], k = i - 1;
        while (k >= 0 && values[k] > v) {
            values[k + 1] = values[k];
            --k;
        }
        values[k + 1] = v;
    }
    uint32_t sum = 0;
    for (int32_t i = 0; i < n; ++i) sum = sum * 31u + static_cast<uint32_t>(values[i]);
    return static_cast<int32_t>(sum);
}

float particlesC(int32_t n, int32_t steps) {
    std::vector<float> px(n), py(n), vx(n), vy(n);
    for (int32_t i = 0; i < n; ++i) {
        px[i] = static_cast<float>(i % 320);
        py[i] = static_cast<float>((i * 7) % 240);
        vx[i] = static_cast<float>((i % 13) - 6) * 0.25f;
        vy[i] = static_cast<float>((i % 7) - 3) * 0.5f;
    }
    for (int32_t s = 0; s < steps; ++s) {
        for (int32_t i = 0; i < n; ++i) {
            vy[i] = vy[i] + 0.125f;
            px[i] = px[i] + vx[i];
            py[i] = py[i] + vy[i];
            if (px[i] < 0 || px[i] > 320) vx[i] = -vx[i];
            if (py[i] > 240) {
                py[i] = 240;
                vy[i] = -vy[i] * 0.75f;
            }
        }
    }
    float sum = 0;
    for (int32_t i = 0; i < n; ++i) sum = sum + px[i] + py[i];
    return sum;
}

// ---- benchmarks ---------------------------------------------------------------

void reportSeconds(benchmark::State& state, double seconds) {
    state.counters["ns_per_item"] = seconds * 1e9 / static_cast<double>(state.iterations());
}

// Runs the kernel each iteration; reports the marked part's CPU time.
void timeKernel(benchmark::State& state, uint32_t entry, const char* kernel) {
    double total = 0;
    for (auto _ : state) {
        double seconds = runKernel(entry, kernel);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    reportSeconds(state, total);
}

void NativeKernel(benchmark::State& state, const char* kernel) {
    timeKernel(state, programs().native, kernel);
}

void ModuleKernel(benchmark::State& state, const char* kernel) {
    timeKernel(state, programs().module, kernel);
}

template <typename Kernel>
void CKernel(benchmark::State& state, Kernel kernel) {
    double total = 0;
    for (auto _ : state) {
        double start = threadSeconds();
        benchmark::DoNotOptimize(kernel());
        double seconds = threadSeconds() - start;
        state.SetIterationTime(seconds);
        total += seconds;
    }
    reportSeconds(state, total);
}

#define KERNEL_BENCHMARKS(name, cCall)                                                            \
    BENCHMARK_CAPTURE(NativeKernel, name, #name)->UseManualTime()->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(ModuleKernel, name, #name)                                                  \
        ->UseManualTime()                                                                         \
        ->Iterations(3)                                                                           \
        ->Unit(benchmark::kMillisecond);                                                          \
    BENCHMARK_CAPTURE(CKernel, name, [] { return cCall; })                                        \
        ->UseManualTime()                                                                         \
        ->Unit(benchmark::kMillisecond)

KERNEL_BENCHMARKS(sieve, sieveC(2000000));
KERNEL_BENCHMARKS(sort, sortC(4000));
KERNEL_BENCHMARKS(particles, particlesC(10000, 100));

constexpr double kLoopSteps = 20'000'000;

// A command of one argument (Abs) called from native code: the loop with
// the call less the same loop without it, per call.
void NativeCommandCall(benchmark::State& state) {
    const uint32_t entry = programs().native;
    double total = 0;
    for (auto _ : state) {
        double seconds = runKernel(entry, "calls") - runKernel(entry, "plain");
        state.SetIterationTime(seconds > 0 ? seconds : 0);
        total += seconds;
    }
    state.counters["ns_per_item"] =
        total * 1e9 / kLoopSteps / static_cast<double>(state.iterations());
}
BENCHMARK(NativeCommandCall)->UseManualTime()->Unit(benchmark::kMillisecond);

// A loop step of native code with and without the back-edge poll.
void NativeLoopStep(benchmark::State& state, bool polled) {
    timeKernel(state, polled ? programs().native : programs().nativeWithoutPolls, "plain");
    state.counters["ns_per_item"] = state.counters["ns_per_item"] / kLoopSteps;
}
BENCHMARK_CAPTURE(NativeLoopStep, polled, true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NativeLoopStep, unpolled, false)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trevok

BENCHMARK_MAIN();
