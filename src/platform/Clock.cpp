/*
 * Supplies real and virtual time behind one replaceable global pointer. The free functions ask
 * that pointer for the current clock on each call, so a swap takes effect at the next call. The
 * system clock waits on real time, while the virtual clock keeps its time under a mutex and wakes
 * its waiters when that time moves.
 */
#include "platform/Clock.h"

#include <atomic>
#include <thread>

namespace trevok::platform {

namespace {
// steady_clock is CLOCK_MONOTONIC on Linux, so its epoch is boot.
class SystemClock final : public Clock {
public:
    Time now() override { return std::chrono::steady_clock::now().time_since_epoch(); }

    void sleepUntil(Time deadline) override { std::this_thread::sleep_until(pointOf(deadline)); }

    bool waitUntil(Time deadline, std::stop_token stop) override {
        std::mutex mutex;
        // Nothing notifies this condition and its predicate stays false, so the wait ends by
        // deadline or stop request.
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        never.wait_until(lock, stop, pointOf(deadline), [] { return false; });
        return !stop.stop_requested();
    }

private:
    static std::chrono::steady_clock::time_point pointOf(Time time) {
        return std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(time));
    }
};

SystemClock systemClock;
std::atomic<Clock*> currentClock{&systemClock};  // read by the periodic thread too
}  // namespace

Clock::Time VirtualClock::now() {
    std::lock_guard lock(mutex_);
    return now_;
}

bool VirtualClock::waitUntil(Time deadline, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // Returns the predicate's value, so a deadline already reached gives true even if stop was
    // requested.
    return moved_.wait(lock, stop, [&] { return now_ >= deadline; });
}

void VirtualClock::advanceTo(Time time) {
    {
        std::lock_guard lock(mutex_);
        if (time <= now_) return;
        now_ = time;
    }
    // Notified after the lock is released, so woken waiters can take the mutex at once.
    moved_.notify_all();
}

void VirtualClock::advance(Time by) { advanceTo(now() + by); }

Clock& clock() { return *currentClock.load(); }

void setClock(Clock* replacement) { currentClock = replacement ? replacement : &systemClock; }

uint32_t millisecs() {
    // The cast keeps the low 32 bits: 4294967297 ms reads as 1.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(clock().now()).count());
}

void sleepMillis(int32_t ms) {
    if (ms <= 0) return;
    Clock& current = clock();
    current.sleepUntil(current.now() + std::chrono::milliseconds(ms));
}

}  // namespace trevok::platform
