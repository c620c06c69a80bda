// A ten-minute replay: 36,000 frames of a full-screen module that flips with
// vertical wait every frame, headless on the virtual clock. The figure is how
// many times faster than real time (where the same frames take 600 s) it
// runs. Needs the test modules (build/tests/modules/).
#include "launch/ModuleFile.h"
#include "replay/ReplayDirector.h"
#include "runtime/SilentDebugger.h"
#include "trevok/runtime.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

class QuietDebugger final : public trevok::SilentDebugger {};

std::string flipperModule() {
    const std::filesystem::path bin = std::filesystem::canonical("/proc/self/exe").parent_path();
    return (bin.parent_path() / "tests/modules/replay_flipper.tbm").string();
}

void TenMinuteReplay(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string failure;
    auto module = trevok::replay::loadModuleFile(flipperModule(), &failure);
    if (!module) {
        state.SkipWithError(failure.c_str());
        return;
    }
    for (auto _ : state) {
        trevok::replay::FrameOptions options;
        options.stopFrame = 36000;
        auto session = trevok::replay::ReplayDirector::replaying(trevok::replay::Script{}, options);
        QuietDebugger debugger;
        const auto started = std::chrono::steady_clock::now();
        runtimeGetRuntime()->runProgram(module->entry, "", &debugger, false, 0);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const double program = static_cast<double>(session->elapsedNanos()) / 1e9;
        state.counters["frames"] = static_cast<double>(session->frames());
        state.counters["program_s"] = program;
        state.counters["wall_s"] = wall;
        state.counters["times_real_time"] = program / wall;
    }
}
BENCHMARK(TenMinuteReplay)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
