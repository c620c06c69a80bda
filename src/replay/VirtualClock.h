// Time that moves only by the program's own waits: a Delay moves it by its
// length, a vertical blank to the next 1/60 s boundary, a timer wait to the
// timer's next tick. Nothing waits for real, so a replay runs as fast as the
// program computes; when paced (recording a person's play) each wait also
// lets real time catch up, so the program runs at its usual speed while
// seeing exactly the times a replay will show it.
#pragma once

#include "platform/os/Clock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>

namespace trevok::replay {

class VirtualClock final : public platform::Clock {
public:
    VirtualClock(uint32_t startMillis, std::time_t startTime, bool pacedToRealTime);

    uint32_t millisecs() override;
    void sleep(int32_t ms) override;
    int64_t nanos() override;
    void sleepUntil(int64_t nanos) override;
    std::time_t calendarTime() override;
    bool programDriven() const override { return true; }

    // Program time since the start.
    int64_t elapsedNanos() const { return elapsed_.load(); }
    int64_t elapsedMillis() const { return elapsed_.load() / 1'000'000; }

private:
    void advanceTo(int64_t elapsed);
    void catchUp(int64_t elapsed);

    const uint32_t startMillis_;
    const std::time_t startTime_;
    const bool paced_;
    std::atomic<int64_t> elapsed_{0};
    // Pacing: real time and program time at the last point they were matched.
    std::chrono::steady_clock::time_point realAnchor_;
    int64_t elapsedAnchor_ = 0;
};

}  // namespace trevok::replay
