#include "runtime/RunDirector.h"

#include <atomic>

namespace trevok {

namespace {
// Read by the program's thread only, but set by the driver's thread before
// the run starts.
std::atomic<RunDirector*> installed{nullptr};
}  // namespace

RunDirector* RunDirector::current() { return installed.load(); }

bool RunDirector::install(RunDirector* director) {
    RunDirector* expected = nullptr;
    return installed.compare_exchange_strong(expected, director);
}

void RunDirector::uninstall(RunDirector* director) {
    RunDirector* expected = director;
    installed.compare_exchange_strong(expected, nullptr);
}

}  // namespace trevok
