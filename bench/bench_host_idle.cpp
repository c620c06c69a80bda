// The host's message pump runs on every Flip and every debug statement hook,
// so draining an empty queue must cost next to nothing.
#include "host/RuntimeHost.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void BM_IdleWithEmptyQueue(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    auto run = trevok::Run::begin({});
    auto host = trevok::RuntimeHost::create(*run, "", nullptr, 0);
    if (!host) {
        state.SkipWithError("no window");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(host->idle());
}
BENCHMARK(BM_IdleWithEmptyQueue);

void BM_IdleDrainingOneRequest(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    auto run = trevok::Run::begin({});
    auto host = trevok::RuntimeHost::create(*run, "", nullptr, 0);
    if (!host) {
        state.SkipWithError("no window");
        return;
    }
    for (auto _ : state) {
        host->requestResume();  // ignored while not suspended, but queued and drained
        benchmark::DoNotOptimize(host->idle());
    }
}
BENCHMARK(BM_IdleDrainingOneRequest);

}  // namespace

BENCHMARK_MAIN();
