// Puts a test's clock in place for a scope, and the system clock back after.
#pragma once

#include "platform/os/Clock.h"

namespace trevok::testing {

class ClockSwap {
public:
    explicit ClockSwap(platform::Clock& clock) { platform::setClock(&clock); }
    ~ClockSwap() { platform::setClock(nullptr); }
    ClockSwap(const ClockSwap&) = delete;
    ClockSwap& operator=(const ClockSwap&) = delete;
};

}  // namespace trevok::testing
