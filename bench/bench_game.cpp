// The game module playing level 1 headless (virtual clock, frames not
// presented) under the shipped game's replay (tests/game/replays): frames per
// second, and the CPU time of one frame split into emulated game code,
// command calls and pixel work. The budget is 1 ms of CPU per frame (under 6%
// of a core at 60 Hz); the ratio printed is the frame's CPU time over that
// budget. There is no other implementation of the game to run beside it, so
// the budget is the yardstick.
//
// The split comes from a second run with the call profile on: the time of
// the drawing commands (Cls, DrawImage, TileImage, ImagesCollide, Flip) is
// pixel work, the time of every other command is command calls, and the rest
// of the unprofiled frame is the emulated code with its calls' transitions.
// Needs the game built (build/game) and its replay in the sources.
#include "cpu/CallProfile.h"
#include "launch/ModuleFile.h"
#include "replay/Script.h"
#include "replay/SteppedRun.h"
#include "runtime/CommandRegistry.h"

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

using trevok::CallProfile;

constexpr int64_t kFirstPlayFrame = 4;
constexpr int64_t kWarmUp = 60;
constexpr int64_t kMeasured = 900;

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::string commandName(const char* signature) {
    std::string text(signature);
    size_t begin = text.find_first_not_of("%#$");
    size_t end = text.find_first_of("%#$", begin);
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

struct Split {
    double pixels = 0, commands = 0;  // seconds
    uint64_t calls = 0;
};

Split split(const CallProfile& profile) {
    static const std::set<std::string> drawing{"Cls", "DrawImage", "TileImage", "ImagesCollide",
                                               "Flip"};
    std::set<const void*> pixelHandlers;
    // A run's end empties the registry; filling it again gives the same handlers.
    trevok::CommandRegistry::instance().fill();
    for (const trevok::RegistryEntry& entry : trevok::CommandRegistry::instance().entries())
        if (drawing.count(commandName(entry.signature))) pixelHandlers.insert(entry.handler.native);
    Split result;
    for (const auto& [handler, charge] : profile.handlers) {
        double seconds = static_cast<double>(charge.nanoseconds) * 1e-9;
        (pixelHandlers.count(handler) ? result.pixels : result.commands) += seconds;
        result.calls += charge.calls;
    }
    trevok::CommandRegistry::instance().clear();
    return result;
}

struct Measured {
    double cpu = 0, wall = 0;
};

// Level 1 from its first frame of play, kMeasured frames after a warm-up.
// A fresh copy of the module each time: a run leaves its globals behind.
Measured playLevel1(const std::string& modulePath, const std::string& script,
                    CallProfile* profile) {
    std::string failure;
    auto module = trevok::replay::loadModuleFile(modulePath, &failure);
    if (!module) return {};
    CallProfile::install(profile);
    trevok::replay::SteppedRun run(*module, trevok::replay::parseScript(script));
    run.advanceTo(kFirstPlayFrame + kWarmUp);
    if (profile) profile->handlers.clear();
    const double cpu = cpuSeconds();
    const auto wall = std::chrono::steady_clock::now();
    run.advanceTo(kFirstPlayFrame + kWarmUp + kMeasured);
    Measured measured{
        cpuSeconds() - cpu,
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count()};
    CallProfile::install(nullptr);
    return measured;
}

const std::filesystem::path kInstallation = TREVOK_BUILD_DIR "/game";

// The game's replay, played headless from the game's folder while it lives.
class GameBench {
public:
    GameBench(benchmark::State& state, const char* executable)
        : modulePath_((kInstallation / executable).string()),
          previous_(std::filesystem::current_path()) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::ifstream replay(TREVOK_SOURCE_DIR "/tests/game/replays/all-levels.txt");
        std::stringstream text;
        text << replay.rdbuf();
        script_ = text.str();
        ok_ = std::filesystem::exists(modulePath_) && !script_.empty();
        if (!ok_) state.SkipWithError("the game or its replay is missing");
        else std::filesystem::current_path(kInstallation);
    }
    ~GameBench() { std::filesystem::current_path(previous_); }
    GameBench(const GameBench&) = delete;
    GameBench& operator=(const GameBench&) = delete;

    bool ok() const { return ok_; }
    Measured play(CallProfile* profile = nullptr) const {
        return playLevel1(modulePath_, script_, profile);
    }

private:
    std::string modulePath_, script_;
    std::filesystem::path previous_;
    bool ok_ = false;
};

void GameLevel1Frame(benchmark::State& state) {
    GameBench game(state, "pelkin-varlo");
    if (!game.ok()) return;
    Measured plain, profiled;
    Split parts;
    for (auto _ : state) {
        plain = game.play();
        CallProfile profile;
        profiled = game.play(&profile);
        parts = split(profile);
        state.SetIterationTime(plain.cpu);
    }
    // The profile's clock is the wall clock (cheap enough to read around
    // every call), which also counts time the thread was not running; as
    // shares of the profiled run's wall time those waits cancel out, and the
    // shares divide the plain run's CPU time.
    const double frame = plain.cpu / kMeasured;
    const double pixels = frame * parts.pixels / profiled.wall,
                 commands = frame * parts.commands / profiled.wall;
    const double emulated = std::max(0.0, frame - pixels - commands);
    state.counters["fps"] = kMeasured / plain.wall;
    state.counters["cpu_ms_per_frame"] = frame * 1e3;
    state.counters["emulated_ms"] = emulated * 1e3;
    state.counters["commands_ms"] = commands * 1e3;
    state.counters["pixels_ms"] = pixels * 1e3;
    state.counters["profiled_cpu_ms_per_frame"] = profiled.cpu / kMeasured * 1e3;
    state.counters["calls_per_frame"] = static_cast<double>(parts.calls) / kMeasured;
    state.counters["ratio_to_1ms_budget"] = frame / 1e-3;
    state.counters["ns_per_item"] = frame * 1e9;  // scripts/bench's table: one frame
    std::printf(
        "game level 1: %.0f frames/s headless; CPU per frame %.3f ms = emulated code %.3f + "
        "command calls "
        "%.3f + pixel work %.3f; %.2fx the 1 ms budget\n",
        kMeasured / plain.wall, frame * 1e3, emulated * 1e3, commands * 1e3, pixels * 1e3,
        frame / 1e-3);
}

BENCHMARK(GameLevel1Frame)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// The same frames from the game built natively (the native tier).
void GameLevel1NativeFrame(benchmark::State& state) {
    GameBench game(state, "pelkin-varlo-native");
    if (!game.ok()) return;
    Measured plain;
    for (auto _ : state) {
        plain = game.play();
        state.SetIterationTime(plain.cpu);
    }
    state.counters["fps"] = kMeasured / plain.wall;
    state.counters["ns_per_item"] = plain.cpu / kMeasured * 1e9;
}
BENCHMARK(GameLevel1NativeFrame)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
