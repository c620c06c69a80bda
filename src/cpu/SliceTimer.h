// The executor's watch over a running program.
#pragma once

#include <unicorn/unicorn.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace trevok {

// Looks at the running program every kSliceMs from a thread of its own and
// ends the emulator's current slice when `due` says so. A stop that arrives
// while no slice runs is lost, which only delays the next look by a period.
class SliceTimer {
public:
    SliceTimer(uc_engine* engine, std::atomic<bool>& sliceEnded, std::function<bool()> due);
    ~SliceTimer();
    SliceTimer(const SliceTimer&) = delete;
    SliceTimer& operator=(const SliceTimer&) = delete;

private:
    void tick();

    uc_engine* engine_;
    std::atomic<bool>& sliceEnded_;
    std::function<bool()> due_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace trevok
