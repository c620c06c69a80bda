/*
 * Keeps program time as nanoseconds elapsed since the start and derives the millisecond,
 * nanosecond and calendar readings from that one counter. Both kinds of sleep end in advanceTo,
 * which moves the counter and, when paced, lets catchUp wait for real time.
 */
#include "replay/VirtualClock.h"

#include <thread>

namespace trevok::replay {

namespace {
constexpr int64_t kNanosPerMilli = 1'000'000;
// Paced time further behind real time than this (the program was slow, or
// held in a suspension) starts over from now instead of rushing to catch up.
constexpr std::chrono::milliseconds kMostBehind{250};
}  // namespace

VirtualClock::VirtualClock(uint32_t startMillis, std::time_t startTime, bool pacedToRealTime)
    : startMillis_(startMillis),
      startTime_(startTime),
      paced_(pacedToRealTime),
      realAnchor_(std::chrono::steady_clock::now()) {}

uint32_t VirtualClock::millisecs() {
    // Part milliseconds are dropped, and the sum wraps at 32 bits: a start of 4294967295 plus 2 ms
    // reads 1.
    return startMillis_ + static_cast<uint32_t>(elapsed_.load() / kNanosPerMilli);
}

void VirtualClock::sleep(int32_t ms) {
    if (ms > 0) advanceTo(elapsed_.load() + ms * kNanosPerMilli);
}

int64_t VirtualClock::nanos() { return int64_t{startMillis_} * kNanosPerMilli + elapsed_.load(); }

void VirtualClock::sleepUntil(int64_t nanos) {
    advanceTo(nanos - int64_t{startMillis_} * kNanosPerMilli);
}

std::time_t VirtualClock::calendarTime() {
    return startTime_ + static_cast<std::time_t>(elapsed_.load() / (1000 * kNanosPerMilli));
}

void VirtualClock::advanceTo(int64_t elapsed) {
    // A moment already past changes nothing, so time never runs backwards.
    if (elapsed <= elapsed_.load()) return;
    elapsed_.store(elapsed);
    if (paced_) catchUp(elapsed);
}

void VirtualClock::catchUp(int64_t elapsed) {
    const auto due = realAnchor_ + std::chrono::nanoseconds(elapsed - elapsedAnchor_);
    const auto now = std::chrono::steady_clock::now();
    // With both anchors at zero, reaching 100 ms at real 60 ms sleeps 40 ms; reaching it at real
    // 400 ms is 300 ms late and re-anchors there.
    if (now - due > kMostBehind) {
        realAnchor_ = now;
        elapsedAnchor_ = elapsed;
        return;
    }
    std::this_thread::sleep_until(due);
}

}  // namespace trevok::replay
