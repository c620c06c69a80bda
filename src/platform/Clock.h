// The millisecond clock and sleeping. Everything that waits or reads the time
// goes through the current Clock, so tests can swap in virtual time.
#pragma once

#include <cstdint>

namespace trevok::platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since boot (CLOCK_MONOTONIC), wrapping at 2^32.
    virtual uint32_t millisecs() = 0;
    // Sleeps for ms milliseconds; nothing for ms <= 0.
    virtual void sleep(int32_t ms) = 0;
};

// Replaces the clock (null puts the system clock back). Swap it only while no
// program runs: a clock must outlive every reader that may still be using it.
void setClock(Clock* clock);

uint32_t millisecs();
void sleepMillis(int32_t ms);

}  // namespace trevok::platform
