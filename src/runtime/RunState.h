// Process-wide state of the run in progress.
#pragma once

#include <atomic>

namespace trevok {

class RuntimeHost;

struct RunState {
    bool debugChecks = false;
    std::atomic<RuntimeHost*> currentHost{nullptr};  // set while runProgram has a live host
    void* instance = nullptr;            // from Runtime::setInstance

    static RunState& instance_();
};

inline RunState& runState() { return RunState::instance_(); }

}  // namespace trevok
