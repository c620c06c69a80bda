// Periodic timers of CreateTimer/WaitTimer/FreeTimer: each ticks on the run's
// periodic thread, raising an atomic count and signalling an auto-reset
// event. Under a program-driven clock nothing ticks on a thread: the ticks
// are the periods the clock has passed since the timer was made, and a wait
// moves the clock to the next one.
#pragma once

#include "platform/os/PeriodicThread.h"
#include "runtime/HandleTable.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace trevok {

class Timer {
public:
    Timer(platform::PeriodicThread& periodic, int32_t periodMillis);
    ~Timer() = default;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Waits (at most `timeout`) for the event; true if it was signalled.
    bool waitForTick(std::chrono::milliseconds timeout);
    // Ticks since the previous call (or since creation).
    uint32_t takeTicks();

private:
    void tick(uint32_t periods);
    uint32_t ticksByClock() const;
    bool waitByClock();

    std::chrono::milliseconds period_;
    bool byClock_;
    int64_t start_ = 0;           // by clock: when the timer was made, in clock nanoseconds
    uint32_t ticksReleased_ = 0;  // by clock: the ticks when a wait last took the event
    std::atomic<uint32_t> ticks_{0};
    uint32_t ticksSeen_ = 0;
    std::mutex mutex_;
    std::condition_variable signalled_;
    bool eventSet_ = false;
    platform::PeriodicThread::Subscription subscription_;  // last: gone before the rest
};

// The program's timers; a part of the run.
class TimerSet {
public:
    explicit TimerSet(platform::PeriodicThread& periodic) : periodic_(periodic) {}

    uint32_t create(int32_t periodMillis);
    Timer* find(uint32_t handle) const { return timers_.find(handle); }
    void free(uint32_t handle) { timers_.remove(handle); }

private:
    platform::PeriodicThread& periodic_;
    HandleTable<Timer> timers_;
};

}  // namespace trevok
