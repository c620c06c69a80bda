// Virtual time that moves only when the test moves it or the program sleeps.
// Background waiters (the run's periodic thread) wake as it passes their
// deadlines, so a test can make a timer thread wake late on purpose.
#pragma once

#include "platform/os/Clock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace trevok::testing {

class ManualClock final : public platform::Clock {
public:
    uint32_t millisecs() override { return static_cast<uint32_t>(nanos() / 1'000'000); }
    void sleep(int32_t ms) override {
        if (ms > 0) advance(std::chrono::milliseconds(ms));
    }
    int64_t nanos() override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void sleepUntil(int64_t until) override { advanceTo(until); }
    bool waitUntil(int64_t until, const std::stop_token& stop) override {
        std::unique_lock lock(mutex_);
        return moved_.wait(lock, stop, [&] { return now_ >= until; });
    }

    void advance(std::chrono::nanoseconds by) { advanceTo(nanos() + by.count()); }
    void advanceTo(int64_t until) {
        {
            std::lock_guard lock(mutex_);
            if (until <= now_) return;
            now_ = until;
        }
        moved_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable_any moved_;
    int64_t now_ = 0;
};

}  // namespace trevok::testing
