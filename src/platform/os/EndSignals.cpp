#include "platform/os/EndSignals.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace trevok::platform {

namespace {
sigset_t endSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

// Writes out what the process's buffered files hold and ends it. A stream
// locked by a thread that hangs could block the flush, so a second thread
// ends the process regardless after a grace period.
[[noreturn]] void flushAndExit(int signal) {
    const int status = 128 + signal;
    std::thread([status] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        _exit(status);
    }).detach();
    std::fflush(nullptr);
    _exit(status);
}
}  // namespace

EndSignals::EndSignals(void (*requestEnd)()) : requestEnd_(requestEnd) {
    sigset_t set = endSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    thread_ = std::thread([this] { watch(); });
}

EndSignals::~EndSignals() {
    done_ = true;
    thread_.join();
}

void EndSignals::watch() {
    const sigset_t set = endSignalSet();
    const timespec tick{0, 100'000'000};
    bool requested = false;
    while (!done_) {
        const int signal = sigtimedwait(&set, nullptr, &tick);
        if (signal <= 0) continue;
        if (requested) flushAndExit(signal);
        requested = true;
        requestEnd_();
    }
}

}  // namespace trevok::platform
