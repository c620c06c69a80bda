/*
 * Publishes the current run, owns its parts by slot and passes requests from other threads to its
 * host. One lock covers publishing, withdrawing, attaching the host and each request.
 */
#include "runtime/Run.h"

#include <atomic>

namespace trevok {

namespace {
// Guards Run::current_ (see there).
std::mutex currentLock;
}  // namespace

std::atomic<Run*> Run::current_{nullptr};

std::unique_ptr<Run> Run::begin(const Settings& settings) {
    std::lock_guard lock(currentLock);
    // Checked and published under one lock, so two simultaneous launches cannot both get a run.
    if (current_.load()) return nullptr;
    std::unique_ptr<Run> run(new Run(settings));
    current_ = run.get();
    return run;
}

Run::Run(const Settings& settings) : settings_(settings) {}

Run::~Run() {
    {
        // Waits for a request already acting on the host. The lock is released before the parts
        // close, because it is not recursive and a destructor that made a request would deadlock.
        std::lock_guard lock(currentLock);
        current_ = nullptr;
    }
    while (!parts_.empty()) {
        std::unique_ptr<Part> last = std::move(parts_.back());
        parts_.pop_back();
        destroy(std::move(last));
    }
    host_.reset();
}

void Run::attachHost(std::unique_ptr<RunHost> host) {
    std::lock_guard lock(currentLock);
    host_ = std::move(host);
}

size_t Run::newSlot() {
    static std::atomic<size_t> slots{0};
    return slots.fetch_add(1);
}

void Run::remember(size_t slot, void* object) {
    // Slots are numbered across all runs, so a type's slot may lie beyond this table: slot 5 in an
    // empty one grows it to six entries, the gaps null.
    if (slot >= objects_.size()) objects_.resize(slot + 1, nullptr);
    objects_[slot] = object;
}

void Run::closeSlot(size_t slot) {
    for (auto part = parts_.begin(); part != parts_.end(); ++part) {
        if ((*part)->slot == slot) {
            std::unique_ptr<Part> closing = std::move(*part);
            // Erased before the destructor runs, which may itself open or close parts and so
            // change the list.
            parts_.erase(part);
            destroy(std::move(closing));
            return;
        }
    }
}

// Out of the lookups first: the part's destructor may look the run up, and
// must not find itself half destroyed.
void Run::destroy(std::unique_ptr<Part> part) {
    objects_[part->slot] = nullptr;
    part.reset();
}

template <typename Action>
void Run::withCurrentHost(Action&& action) {
    std::lock_guard lock(currentLock);
    Run* run = current_.load();
    if (run && run->host_) action(*run->host_);
}

void Run::requestStop() {
    withCurrentHost([](RunHost& host) { host.requestStop(); });
}

void Run::requestResume() {
    withCurrentHost([](RunHost& host) { host.requestResume(); });
}

void Run::requestEnd() {
    withCurrentHost([](RunHost& host) { host.requestEnd(); });
}

}  // namespace trevok
