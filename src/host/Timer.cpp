#include "host/Timer.h"

#include "platform/os/Clock.h"

namespace trevok {

Timer::Timer(platform::PeriodicThread& periodic, int32_t periodMillis)
    : period_(periodMillis), byClock_(platform::clock().programDriven()) {
    if (byClock_) {
        start_ = platform::clock().nanos();
        return;
    }
    subscription_ = periodic.every(period_, [this](uint32_t periods) { tick(periods); });
}

// Ticks missed by a late wake arrive together: all are counted, the event
// is signalled once.
void Timer::tick(uint32_t periods) {
    ticks_ += periods;
    {
        std::lock_guard lock(mutex_);
        eventSet_ = true;
    }
    signalled_.notify_one();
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
    return timers_.add(std::make_unique<Timer>(periodic_, periodMillis));
}

}  // namespace trevok
