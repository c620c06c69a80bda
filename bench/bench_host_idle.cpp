// The host's message pump runs on every Flip and, at most once a
// millisecond, from the statement hook of debug builds; draining an empty
// queue must cost next to nothing, and a statement far less than a pump.
#include "host/RuntimeHost.h"
#include "runtime/CoreCommands.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<trevok::RuntimeHost> openHost(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    auto host = trevok::RuntimeHost::create("", nullptr, 0);
    if (!host) state.SkipWithError("no window");
    return host;
}

void BM_IdleWithEmptyQueue(benchmark::State& state) {
    auto host = openHost(state);
    if (!host) return;
    for (auto _ : state) benchmark::DoNotOptimize(host->idle());
}
BENCHMARK(BM_IdleWithEmptyQueue);

void BM_IdleDrainingOneRequest(benchmark::State& state) {
    auto host = openHost(state);
    if (!host) return;
    for (auto _ : state) {
        host->requestResume();  // ignored while not suspended, but queued and drained
        benchmark::DoNotOptimize(host->idle());
    }
}
BENCHMARK(BM_IdleDrainingOneRequest);

// The statement hook as compiled debug code calls it between statements.
void BM_DebugStatement(benchmark::State& state) {
    auto host = openHost(state);
    if (!host) return;
    for (auto _ : state) trevok::cmd::trDebugStmt(1, 2);
}
BENCHMARK(BM_DebugStatement);

// The same hook pumping the window on every statement.
void BM_DebugStatementPumpingEveryTime(benchmark::State& state) {
    auto host = openHost(state);
    if (!host) return;
    for (auto _ : state) {
        host->onStatement(1, 2);
        benchmark::DoNotOptimize(host->idle());
    }
}
BENCHMARK(BM_DebugStatementPumpingEveryTime);

}  // namespace

BENCHMARK_MAIN();
