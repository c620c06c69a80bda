// The millisecond clock and sleeping. Everything that waits or reads the time
// goes through the current Clock, so tests can swap in virtual time.
#pragma once

#include <cstdint>
#include <ctime>
#include <stop_token>

namespace trevok::platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since boot (CLOCK_MONOTONIC), wrapping at 2^32.
    virtual uint32_t millisecs() = 0;
    // Sleeps for ms milliseconds; nothing for ms <= 0.
    virtual void sleep(int32_t ms) = 0;
    // Nanoseconds on the same time line as millisecs, and sleeping until a
    // moment on it (at once if it has passed). The defaults build on the two
    // above, for clocks that only count milliseconds.
    virtual int64_t nanos() { return int64_t{millisecs()} * 1'000'000; }
    virtual void sleepUntil(int64_t nanos);
    // A background thread's wait (the run's periodic thread): returns true
    // once the clock reads `nanos`, false as soon as `stop` is requested. It
    // never moves a clock's time. The default waits for real the time left
    // as this clock measures it.
    virtual bool waitUntil(int64_t nanos, const std::stop_token& stop);
    // Seconds since 1970 for the date and time of day (UTC when the clock
    // is virtual, which has no time zone).
    virtual std::time_t calendarTime() { return std::time(nullptr); }
    // True when time moves only by the program's own waits: nothing may
    // then tick on a thread of its own; timers count from the clock itself.
    virtual bool programDriven() const { return false; }
};

// Replaces the clock (null puts the system clock back). Swap it only while no
// program runs: a clock must outlive every reader that may still be using it.
void setClock(Clock* clock);
Clock& clock();

uint32_t millisecs();
void sleepMillis(int32_t ms);

}  // namespace trevok::platform
