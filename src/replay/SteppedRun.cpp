/*
 * Passes control back and forth between the caller's thread and the program's thread, with one
 * mutex and one condition variable guarding the shared flags. advanceTo and runToEnd set a target,
 * let the program go and wait; the program's thread comes back through frameDone or programEnded
 * and waits in holdHere. Destruction lifts the hold for good and joins the thread.
 */
#include "replay/SteppedRun.h"

#include "runtime/SilentDebugger.h"

#include <limits>
#include <stdexcept>

namespace trevok::replay {

class SteppedRun::Debugger final : public SilentDebugger {
public:
    void onInfo(const char* text) override { set(finalText_, text); }
    void onError(const char* text) override { set(error_, text); }
    void onLog(const char* text) override {
        std::lock_guard lock(mutex_);
        log_.emplace_back(text);
    }

    std::vector<std::string> log() const {
        std::lock_guard lock(mutex_);
        return log_;
    }
    std::string finalText() const { return get(finalText_); }
    std::string error() const { return get(error_); }

private:
    void set(std::string& field, const char* text) {
        std::lock_guard lock(mutex_);
        field = text;
    }
    std::string get(const std::string& field) const {
        std::lock_guard lock(mutex_);
        return field;
    }

    mutable std::mutex mutex_;
    std::vector<std::string> log_;
    std::string finalText_, error_;
};

SteppedRun::SteppedRun(const LoadedModule& module, Script script, FrameOptions options)
    : module_(module), state_(module.symbols), debugger_(std::make_unique<Debugger>()) {
    // Read before the script is moved from on the next line; a script without a command line runs
    // with an empty one.
    commandLine_ = script.commandLine.value_or("");
    session_ = ReplayDirector::replaying(std::move(script), std::move(options));
    if (!session_) throw std::runtime_error("another recording or replay is in progress");
    session_->setListener(this);
    session_->setOutput([](const std::string&) {});  // hashes are read from the session
}

SteppedRun::~SteppedRun() {
    {
        // Setting abandoned_ under the lock keeps later callbacks from holding again; otherwise
        // the join below could wait forever on a program nobody resumes.
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        held_ = false;
    }
    changed_.notify_all();
    session_->requestStop();
    if (thread_.joinable()) thread_.join();
}

bool SteppedRun::advanceTo(int64_t frame) {
    std::unique_lock lock(mutex_);
    if (frame_ >= frame) return true;
    if (ended_) return false;
    target_ = frame;
    resumeUntilHeld(lock);
    return frame_ >= frame;
}

void SteppedRun::runToEnd() {
    std::unique_lock lock(mutex_);
    if (ended_) return;
    // No frame reaches this target, so the next hold is the one in programEnded.
    target_ = std::numeric_limits<int64_t>::max();
    resumeUntilHeld(lock);
}

int64_t SteppedRun::frame() const {
    std::lock_guard lock(mutex_);
    return frame_;
}

bool SteppedRun::ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

std::vector<std::string> SteppedRun::log() const { return debugger_->log(); }
std::string SteppedRun::finalText() const { return debugger_->finalText(); }
std::string SteppedRun::error() const { return debugger_->error(); }

void SteppedRun::resumeUntilHeld(std::unique_lock<std::mutex>& lock) {
    if (!thread_.joinable()) {
        thread_ = std::thread([this] {
            runtimeGetRuntime()->runProgram(module_.entry, commandLine_.c_str(), debugger_.get(),
                                            false, 0);
            {
                std::lock_guard lock(mutex_);
                finished_ = true;
                ended_ = true;
            }
            changed_.notify_all();
        });
    } else {
        // Cleared before the wait below, whose condition would otherwise be true at once,
        // returning before the program had moved.
        held_ = false;
        changed_.notify_all();
    }
    // Waiting releases the mutex, which the callbacks need. finished_ covers a program that
    // returns without a hold.
    changed_.wait(lock, [this] { return held_ || finished_; });
}

void SteppedRun::holdHere(std::unique_lock<std::mutex>& lock) {
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !held_ || abandoned_; });
}

void SteppedRun::frameDone(int64_t frame) {
    std::unique_lock lock(mutex_);
    frame_ = frame;
    // After advanceTo(120), frames 1 to 119 pass straight through and frame 120 holds.
    if (!abandoned_ && frame >= target_) holdHere(lock);
}

void SteppedRun::programEnded(int64_t frame) {
    std::unique_lock lock(mutex_);
    frame_ = frame;
    ended_ = true;
    if (!abandoned_) holdHere(lock);
}

}  // namespace trevok::replay
