/*
 * Keeps the run's state, the current host and its lock in function-local statics, built on first
 * use, so initialization order between source files cannot matter.
 */
#include "runtime/RunState.h"

namespace trevok {

RunState& RunState::instance_() {
    static RunState state;
    return state;
}

std::mutex& CurrentHost::mutex() {
    static std::mutex guard;
    return guard;
}

RuntimeHost*& CurrentHost::host() {
    static RuntimeHost* current = nullptr;
    return current;
}

void CurrentHost::publish(RuntimeHost* host) {
    std::lock_guard lock(mutex());
    CurrentHost::host() = host;
}

void CurrentHost::withdraw() { publish(nullptr); }

}  // namespace trevok
