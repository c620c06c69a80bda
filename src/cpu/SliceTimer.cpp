/*
 * Runs a thread that asks due_ every kSliceMs and, when it agrees, sets the shared flag before
 * stopping the engine, until the destructor ends it.
 */
#include "cpu/SliceTimer.h"

#include "cpu/EmulatorLibrary.h"
#include "cpu/Executor.h"

#include <chrono>

namespace trevok {

// thread_ is declared last, so tick() starts only after the members it uses exist.
SliceTimer::SliceTimer(uc_engine* engine, std::atomic<bool>& sliceEnded, std::function<bool()> due)
    : engine_(engine), sliceEnded_(sliceEnded), due_(std::move(due)), thread_([this] { tick(); }) {}

SliceTimer::~SliceTimer() {
    {
        // Changed under the mutex, so the thread cannot miss it between testing done_ and going to
        // sleep.
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SliceTimer::tick() {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::milliseconds(GuestLimits::kSliceMs),
                           [this] { return done_; })) {
        if (!due_()) continue;
        sliceEnded_.store(true);
        emulator().uc_emu_stop(engine_);
    }
}

}  // namespace trevok
