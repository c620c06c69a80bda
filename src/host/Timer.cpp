#include "host/Timer.h"

namespace trevok {

Timer::Timer(platform::PeriodicThread& periodic, int32_t periodMillis)
    : subscription_(periodic.every(std::chrono::milliseconds(periodMillis),
                                   [this](uint32_t periods) { tick(periods); })) {}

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

bool Timer::waitForTick(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    bool set = signalled_.wait_for(lock, timeout, [this] { return eventSet_; });
    if (set) eventSet_ = false;
    return set;
}

uint32_t Timer::takeTicks() {
    uint32_t now = ticks_.load();
    uint32_t elapsed = now - ticksSeen_;
    ticksSeen_ = now;
    return elapsed;
}

uint32_t TimerSet::create(int32_t periodMillis) {
    return timers_.add(std::make_unique<Timer>(periodic_, periodMillis));
}

}  // namespace trevok
