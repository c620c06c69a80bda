#include "platform/os/EndSignals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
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
    signals_ = signalfd(-1, &set, SFD_CLOEXEC);
    wake_ = eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { watch(); });
}

EndSignals::~EndSignals() {
    const uint64_t one = 1;
    if (write(wake_, &one, sizeof one) != sizeof one) {
        // Only a closed descriptor fails here, and then the watcher has gone.
    }
    thread_.join();
    close(signals_);
    close(wake_);
}

void EndSignals::watch() {
    bool requested = false;
    for (;;) {
        pollfd watched[2] = {{signals_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (poll(watched, 2, -1) < 0) continue;  // EINTR
        if (watched[1].revents) return;
        if (!watched[0].revents) continue;
        signalfd_siginfo info{};
        if (read(signals_, &info, sizeof info) != sizeof info) continue;
        const int signal = static_cast<int>(info.ssi_signo);
        if (requested) flushAndExit(signal);
        requested = true;
        requestEnd_();
    }
}

}  // namespace trevok::platform
