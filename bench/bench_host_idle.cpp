// The host's message pump runs on every Flip and, at most once a
// millisecond, from the statement hook of debug builds; draining an empty
// queue must cost next to nothing, and a statement far less than a pump.
#include "host/CoreCommands.h"
#include "host/RuntimeHost.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// A run and its host, for the length of one benchmark.
struct HostedRun {
    std::unique_ptr<trevok::Run> run = trevok::Run::begin({});
    std::unique_ptr<trevok::RuntimeHost> host = trevok::RuntimeHost::create(*run, "", nullptr, 0);
    explicit operator bool() const { return host != nullptr; }
};

std::unique_ptr<HostedRun> openHost(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    auto hosted = std::make_unique<HostedRun>();
    if (!*hosted) state.SkipWithError("no window");
    return hosted;
}

void BM_IdleWithEmptyQueue(benchmark::State& state) {
    auto hosted = openHost(state);
    if (!*hosted) return;
    trevok::RuntimeHost& host = *hosted->host;
    for (auto _ : state) benchmark::DoNotOptimize(host.idle());
}
BENCHMARK(BM_IdleWithEmptyQueue);

void BM_IdleDrainingOneRequest(benchmark::State& state) {
    auto hosted = openHost(state);
    if (!*hosted) return;
    trevok::RuntimeHost& host = *hosted->host;
    for (auto _ : state) {
        host.requestResume();  // ignored while not suspended, but queued and drained
        benchmark::DoNotOptimize(host.idle());
    }
}
BENCHMARK(BM_IdleDrainingOneRequest);

// The statement hook as compiled debug code calls it between statements.
void BM_DebugStatement(benchmark::State& state) {
    auto hosted = openHost(state);
    if (!*hosted) return;
    for (auto _ : state) trevok::cmd::trDebugStmt(1, 2);
}
BENCHMARK(BM_DebugStatement);

// The same hook pumping the window on every statement.
void BM_DebugStatementPumpingEveryTime(benchmark::State& state) {
    auto hosted = openHost(state);
    if (!*hosted) return;
    trevok::RuntimeHost& host = *hosted->host;
    for (auto _ : state) {
        host.onStatement(1, 2);
        benchmark::DoNotOptimize(host.idle());
    }
}
BENCHMARK(BM_DebugStatementPumpingEveryTime);

}  // namespace

BENCHMARK_MAIN();
