// The signals by which a user or the system asks a process to end (SIGINT,
// SIGTERM, SIGHUP), turned into end requests of the running program.
//
// The first signal calls `requestEnd` on a watcher thread (never inside a
// signal handler); the program then ends at its next slice or wait and its
// run closes everything, files flushed. A second signal means the closing
// itself hangs: the watcher flushes every open buffered file it can and
// ends the process with 128 + the signal's number.
#pragma once

#include <thread>

namespace trevok::platform {

class EndSignals {
public:
    // Blocks the signals in the calling thread, so construct this before any
    // other thread starts: threads made later inherit the block.
    explicit EndSignals(void (*requestEnd)());
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

private:
    void watch();

    void (*requestEnd_)();
    // The watcher sleeps in poll on both: the signals, and a wake-up that
    // the destructor sends, so the process's exit never waits on a tick.
    int signals_ = -1;
    int wake_ = -1;
    std::thread thread_;
};

}  // namespace trevok::platform
