// The clock of the process. Everything that reads the time or waits for a
// moment goes through the current Clock, so a test or a replay can run on
// virtual time: the system clock is CLOCK_MONOTONIC.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>

namespace trevok::platform {

class Clock {
public:
    // Time since the clock's own origin (boot, for the system clock).
    using Time = std::chrono::nanoseconds;

    virtual ~Clock() = default;
    virtual Time now() = 0;
    // The program's own wait (Delay, the vertical blank): returns once
    // now() >= deadline. A virtual clock moves its time there.
    virtual void sleepUntil(Time deadline) = 0;
    // A background thread's wait (timers, refresh): returns true once
    // now() >= deadline, false as soon as `stop` is requested. It never moves
    // a virtual clock's time; it waits for the program to move it.
    virtual bool waitUntil(Time deadline, std::stop_token stop) = 0;
};

// Time that moves only when the program sleeps or when advanced; background
// waiters wake as it passes their deadlines. Tests and replays run on it.
class VirtualClock : public Clock {
public:
    explicit VirtualClock(Time start = Time(0)) : now_(start) {}

    Time now() override;
    void sleepUntil(Time deadline) override { advanceTo(deadline); }
    bool waitUntil(Time deadline, std::stop_token stop) override;

    // Moves the time forward (never back) and wakes the waiters it passes.
    void advanceTo(Time time);
    void advance(Time by);

private:
    std::mutex mutex_;
    std::condition_variable_any moved_;
    Time now_;
};

// The clock every reader uses now.
Clock& clock();

// Replaces the clock (null puts the system clock back). Swap it only while no
// program runs: a clock must outlive every reader that may still be using it.
void setClock(Clock* clock);

// Milliseconds on the current clock, wrapping at 2^32.
uint32_t millisecs();
// Sleeps for ms milliseconds on the current clock; nothing for ms <= 0.
void sleepMillis(int32_t ms);

}  // namespace trevok::platform
