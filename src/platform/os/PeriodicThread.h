// One thread that calls every subscriber at its own period, waiting on the
// current clock. The program's timers and the window refresh share it, so a
// run has one periodic thread however many timers it makes.
#pragma once

#include "platform/os/Clock.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace trevok::platform {

class PeriodicThread {
public:
    // Called with the number of whole periods that passed since the previous
    // call: more than 1 when the thread woke late, so no period is lost.
    using Tick = std::function<void(uint32_t periods)>;

    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        // Returns once the subscriber's tick is not running and never will again.
        ~Subscription();

    private:
        friend class PeriodicThread;
        Subscription(PeriodicThread* owner, uint64_t id) : owner_(owner), id_(id) {}
        PeriodicThread* owner_ = nullptr;
        uint64_t id_ = 0;
    };

    PeriodicThread();
    // Every subscription must be gone by now.
    ~PeriodicThread();
    PeriodicThread(const PeriodicThread&) = delete;
    PeriodicThread& operator=(const PeriodicThread&) = delete;

    // The first tick comes one period from now.
    [[nodiscard]] Subscription every(std::chrono::nanoseconds period, Tick tick);

private:
    struct Entry {
        uint64_t id;
        int64_t period;  // nanoseconds
        int64_t next;    // on the clock's time line
        Tick tick;
    };

    void run(const std::stop_token& stop);
    void runDue(std::unique_lock<std::mutex>& lock, int64_t now);
    void unsubscribe(uint64_t id);

    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::condition_variable tickDone_;
    std::vector<Entry> entries_;
    uint64_t lastId_ = 0;
    uint64_t running_ = 0;        // the id whose tick runs now, or 0
    std::stop_source interrupt_;  // cuts the thread's sleep short when the entries change
    std::jthread thread_;         // last: it starts once everything above exists
};

}  // namespace trevok::platform
