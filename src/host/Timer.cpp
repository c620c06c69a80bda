#include "host/Timer.h"

#include "platform/Clock.h"

namespace trevok {

Timer::Timer(int32_t periodMillis)
    : period_(periodMillis), byClock_(platform::clock().programDriven()) {
    if (byClock_) {
        start_ = platform::clock().nanos();
        return;
    }
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

uint32_t Timer::ticksByClock() const {
    const int64_t elapsed = platform::clock().nanos() - start_;
    return static_cast<uint32_t>(elapsed / std::chrono::nanoseconds(period_).count());
}

// The event is set while ticks have come since a wait last took it; a wait
// that finds it clear moves the clock to the next tick.
bool Timer::waitByClock() {
    uint32_t ticks = ticksByClock();
    if (ticks == ticksReleased_) {
        const int64_t periodNanos = std::chrono::nanoseconds(period_).count();
        platform::clock().sleepUntil(start_ + (int64_t{ticksReleased_} + 1) * periodNanos);
        ticks = ticksByClock();
        if (ticks == ticksReleased_) return false;
    }
    ticksReleased_ = ticks;
    return true;
}

Timer::~Timer() {
    thread_.request_stop();
    signalled_.notify_all();
}

void Timer::run(std::stop_token stop) {
    auto next = std::chrono::steady_clock::now() + period_;
    std::mutex sleepMutex;
    std::condition_variable_any sleeper;
    while (!stop.stop_requested()) {
        {
            std::unique_lock lock(sleepMutex);
            if (sleeper.wait_until(lock, stop, next, [] { return false; })) break;
        }
        if (stop.stop_requested()) break;
        // Every period that has passed is a tick, even when this thread woke
        // late: a stalled timer thread must not slow the program's clock.
        // The ticks it missed are counted at once and signalled once.
        auto late = std::chrono::steady_clock::now() - next;
        uint32_t passed = 1 + (late > late.zero() ? static_cast<uint32_t>(late / period_) : 0);
        ticks_ += passed;
        {
            std::lock_guard lock(mutex_);
            eventSet_ = true;
        }
        signalled_.notify_one();
        next += passed * period_;
    }
}

bool Timer::waitForTick(std::chrono::milliseconds timeout) {
    if (byClock_) return waitByClock();
    std::unique_lock lock(mutex_);
    bool set = signalled_.wait_for(lock, timeout, [this] { return eventSet_; });
    if (set) eventSet_ = false;
    return set;
}

uint32_t Timer::takeTicks() {
    uint32_t now = byClock_ ? ticksByClock() : ticks_.load();
    uint32_t elapsed = now - ticksSeen_;
    ticksSeen_ = now;
    return elapsed;
}

uint32_t TimerSet::create(int32_t periodMillis) {
    return timers_.add(std::make_unique<Timer>(periodMillis));
}

}  // namespace trevok
