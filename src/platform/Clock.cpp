#include "platform/Clock.h"

#include <time.h>

#include <atomic>

namespace trevok::platform {

namespace {
class SystemClock final : public Clock {
public:
    uint32_t millisecs() override {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                     static_cast<uint64_t>(now.tv_nsec) / 1000000u);
    }

    void sleep(int32_t ms) override {
        if (ms <= 0) return;
        timespec duration{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
        while (nanosleep(&duration, &duration) != 0) {
        }
    }
};

SystemClock systemClock;
std::atomic<Clock*> currentClock{&systemClock};  // read by timer and refresh threads too
}  // namespace

void setClock(Clock* clock) { currentClock = clock ? clock : &systemClock; }

uint32_t millisecs() { return currentClock.load()->millisecs(); }

void sleepMillis(int32_t ms) { currentClock.load()->sleep(ms); }

}  // namespace trevok::platform
