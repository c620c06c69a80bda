/*
 * Reads the time and sleeps through one replaceable clock. An atomic pointer starts at the clock
 * over the kernel's monotonic time, and the free functions load it afresh on each call, so a swap
 * counts from the next call on. The base class's default waits are built from nanos(), so a clock
 * that only counts milliseconds gets them too.
 */
#include "platform/os/Clock.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace trevok::platform {

namespace {
int64_t monotonicNanos() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

class SystemClock final : public Clock {
public:
    uint32_t millisecs() override { return static_cast<uint32_t>(monotonicNanos() / 1'000'000); }

    void sleep(int32_t ms) override {
        if (ms <= 0) return;
        timespec duration{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
        // An interrupted nanosleep writes the time left back into duration, so the loop sleeps
        // only the rest.
        while (nanosleep(&duration, &duration) != 0) {}
    }

    int64_t nanos() override { return monotonicNanos(); }

    void sleepUntil(int64_t nanos) override {
        timespec until{static_cast<time_t>(nanos / 1'000'000'000),
                       static_cast<long>(nanos % 1'000'000'000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {}
    }

    std::time_t calendarTime() override { return std::time(nullptr); }
};

SystemClock systemClock;

std::atomic<Clock*> currentClock{&systemClock};  // read by timer and refresh threads too
}  // namespace

void Clock::sleepUntil(int64_t until) {
    const int64_t left = until - nanos();
    // Rounds up so the sleep never ends early: 1 ns left asks for 1 ms, 1,000,001 ns for 2 ms.
    if (left > 0) sleep(static_cast<int32_t>((left + 999'999) / 1'000'000));
}

bool Clock::waitUntil(int64_t until, const std::stop_token& stop) {
    const auto left = std::chrono::nanoseconds(std::max<int64_t>(until - nanos(), 0));
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    // The predicate is never true and nobody else can notify this local condition, so only the
    // timeout or a stop request ends the wait.
    never.wait_for(lock, stop, left, [] { return false; });
    return !stop.stop_requested();
}

void setClock(Clock* clock) { currentClock = clock ? clock : &systemClock; }

Clock& clock() { return *currentClock.load(); }

uint32_t millisecs() { return currentClock.load()->millisecs(); }

void sleepMillis(int32_t ms) { currentClock.load()->sleep(ms); }

}  // namespace trevok::platform
