/*
 * Runs callbacks at fixed periods on one background thread that sleeps until the earliest is due.
 * every() adds an entry and breaks the current wait, so run() works out the earliest moment again,
 * and runDue() makes the calls. mutex_ guards the entries and is released during the timed wait
 * and during each callback. A subscription points back at its owner, so it must not outlive the
 * PeriodicThread.
 */
#include "platform/os/PeriodicThread.h"

#include <algorithm>
#include <utility>

namespace trevok::platform {

PeriodicThread::Subscription::Subscription(Subscription&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), id_(std::exchange(other.id_, 0)) {}

PeriodicThread::Subscription& PeriodicThread::Subscription::operator=(
    Subscription&& other) noexcept {
    if (this != &other) {
        if (owner_) owner_->unsubscribe(id_);
        owner_ = std::exchange(other.owner_, nullptr);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

PeriodicThread::Subscription::~Subscription() {
    if (owner_) owner_->unsubscribe(id_);
}

PeriodicThread::PeriodicThread() : thread_([this](const std::stop_token& stop) { run(stop); }) {}

PeriodicThread::~PeriodicThread() {
    // The stop comes before the interrupt, so the loop, once woken, sees it instead of starting
    // another wait.
    thread_.request_stop();
    {
        std::lock_guard lock(mutex_);
        interrupt_.request_stop();
    }
    changed_.notify_all();
}

PeriodicThread::Subscription PeriodicThread::every(std::chrono::nanoseconds period, Tick tick) {
    // At least 1 ns, because runDue divides by the period.
    const int64_t nanos = std::max<int64_t>(period.count(), 1);
    std::lock_guard lock(mutex_);
    const uint64_t id = ++lastId_;
    entries_.push_back(Entry{id, nanos, clock().nanos() + nanos, std::move(tick)});
    interrupt_.request_stop();
    changed_.notify_all();
    return Subscription(this, id);
}

void PeriodicThread::unsubscribe(uint64_t id) {
    std::unique_lock lock(mutex_);
    std::erase_if(entries_, [id](const Entry& entry) { return entry.id == id; });
    // With the entry gone no new tick can start, so this only waits out one already running. A
    // tick must not drop its own subscription: it would wait for itself.
    tickDone_.wait(lock, [&] { return running_ != id; });
}

void PeriodicThread::run(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        if (entries_.empty()) {
            changed_.wait(lock, stop, [this] { return !entries_.empty(); });
            continue;
        }
        int64_t next = entries_.front().next;
        for (const Entry& entry : entries_) next = std::min(next, entry.next);
        // A stop source cannot be reset, so each round needs a new one. It is made under the lock,
        // so an every() that follows interrupts this wait.
        interrupt_ = std::stop_source();
        std::stop_token interrupted = interrupt_.get_token();
        lock.unlock();
        const bool reached = clock().waitUntil(next, interrupted);
        lock.lock();
        if (reached) runDue(lock, clock().nanos());
    }
}

// Every period that has passed is a tick, even when this thread woke late:
// a stalled thread must not slow the program's clock. The ticks it missed are
// handed over at once, in one call.
void PeriodicThread::runDue(std::unique_lock<std::mutex>& lock, int64_t now) {
    // Ids are collected rather than iterators, since entries may come and go while a tick runs
    // unlocked.
    std::vector<uint64_t> due;
    for (const Entry& entry : entries_)
        if (entry.next <= now) due.push_back(entry.id);
    for (uint64_t id : due) {
        auto entry = std::find_if(entries_.begin(), entries_.end(),
                                  [id](const Entry& e) { return e.id == id; });
        if (entry == entries_.end()) continue;  // unsubscribed while an earlier tick ran
        // With a period of 10, next at 100 and now at 125, passed is 1 + 25 / 10 = 3 and next
        // becomes 130, so a late wake-up does not shift the rhythm.
        const auto passed = static_cast<uint32_t>(1 + (now - entry->next) / entry->period);
        entry->next += passed * entry->period;
        // Copied because the entry may be erased or moved while the tick runs.
        Tick tick = entry->tick;
        running_ = id;
        lock.unlock();
        tick(passed);
        lock.lock();
        running_ = 0;
        tickDone_.notify_all();
    }
}

}  // namespace trevok::platform
