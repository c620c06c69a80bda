#include "cpu/EmulatorLibrary.h"

#include "cpu/Executor.h"
#include "cpu/GuestMachine.h"

#include <mutex>
#include <thread>

namespace trevok {

void preloadEmulator() {
    // Process-wide, as the library is; the thread is joined at exit, long
    // after the load has ended.
    static std::once_flag started;
    static std::jthread loader;
    std::call_once(started, [] {
        PreparedEngine::expect();
        loader = std::jthread(&PreparedEngine::prepare);
    });
}

}  // namespace trevok
