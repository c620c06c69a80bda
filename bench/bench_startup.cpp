// Start-up: trevok-run of a module that opens a window and ends, beside a
// bare SDL2 program that does the same, each timed as a whole process
// (started, run and waited for) under SDL's dummy video driver. The ratio
// of their wall times is printed at the end (target: at most 2).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Measured {
    double wallMs = 0, cpuMs = 0;
};

std::map<std::string, Measured>& measured() {
    static std::map<std::string, Measured> byName;
    return byName;
}

// Runs the command to its end; the wall time goes to the benchmark as its
// manual time, the child's CPU time (user and system) to a counter.
void timeProcess(benchmark::State& state, const std::string& name,
                 std::vector<std::string> command) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    double cpuSeconds = 0, wallSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pid_t child = 0;
        if (posix_spawn(&child, argv[0], &quiet, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError(("cannot start " + command[0]).c_str());
            break;
        }
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        const auto end = std::chrono::steady_clock::now();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError((command[0] + " failed").c_str());
            break;
        }
        const double wall = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(wall);
        wallSeconds += wall;
        cpuSeconds += usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 +
                      usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
    }
    posix_spawn_file_actions_destroy(&quiet);
    if (state.iterations() == 0) return;
    // The table reads ns_per_item: here the wall time of one whole run.
    state.counters["ns_per_item"] = 1e9 * wallSeconds / state.iterations();
    state.counters["cpu_ms"] = 1e3 * cpuSeconds / state.iterations();
    const double runs = static_cast<double>(state.iterations());
    measured()[name] = Measured{1e3 * wallSeconds / runs, 1e3 * cpuSeconds / runs};
}

void TrevokRunStartup(benchmark::State& state) {
    timeProcess(state, "trevok-run", {TREVOK_RUN, TREVOK_BENCH_MODULE_DIR "/bench_window.tbm"});
}
BENCHMARK(TrevokRunStartup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BareSdlStartup(benchmark::State& state) {
    timeProcess(state, "bare SDL2", {TREVOK_BENCH_MODULE_DIR "/bare_sdl_window"});
}
BENCHMARK(BareSdlStartup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void printRatio() {
    auto ours = measured().find("trevok-run"), bare = measured().find("bare SDL2");
    if (ours == measured().end() || bare == measured().end() || bare->second.wallMs <= 0) return;
    std::printf(
        "\nstart-up, ms a run: trevok-run %.1f wall (%.1f CPU), bare SDL2 %.1f wall (%.1f CPU)\n",
        ours->second.wallMs, ours->second.cpuMs, bare->second.wallMs, bare->second.cpuMs);
    std::printf("ratio trevok-run / bare SDL2: %.2f wall (target <= 2.0), %.2f CPU\n",
                ours->second.wallMs / bare->second.wallMs, ours->second.cpuMs / bare->second.cpuMs);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatio();
    return 0;
}
