// Process-wide state of the run in progress.
#pragma once

#include <mutex>

namespace trevok {

class RuntimeHost;

struct RunState {
    bool debugChecks = false;
    void* instance = nullptr;  // from Runtime::setInstance

    static RunState& instance_();
};

inline RunState& runState() { return RunState::instance_(); }

// The host of the run in progress, as other threads see it. requestStop,
// requestResume and requestEnd act on it under a lock that the run frame
// also takes to publish and withdraw it, so a request never reaches a host
// that is being destroyed or the host of a later run.
class CurrentHost {
public:
    static void publish(RuntimeHost* host);
    static void withdraw();

    // Calls action(host) under the lock if a host is current; answers whether
    // one was.
    template <typename Action>
    static bool with(Action&& action) {
        std::lock_guard lock(mutex());
        if (!host()) return false;
        action(*host());
        return true;
    }

private:
    static std::mutex& mutex();
    static RuntimeHost*& host();
};

}  // namespace trevok
