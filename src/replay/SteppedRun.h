// A module run under a replay script on a thread of its own, stopped after
// chosen frames so its globals can be read in between:
//
//     SteppedRun run(*module, parseScript("trevok-replay 1\nhold right from frame 10 to 200"));
//     ASSERT_TRUE(run.advanceTo(120));
//     EXPECT_EQ(run.state().integer("score"), 0);
//     run.runToEnd();
//
// While stopped, the program waits inside the Flip that presented the frame
// (or, at its end, before its modules close), so everything it holds is still
// in place. Destroying the run ends the program at its next input point.
#pragma once

#include "launch/ModuleFile.h"
#include "launch/ProgramState.h"
#include "replay/ReplayDirector.h"
#include "trevok/runtime.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trevok::replay {

class SteppedRun : private ReplayListener {
public:
    // Throws std::runtime_error when another recording or replay is installed.
    SteppedRun(const LoadedModule& module, Script script, FrameOptions options = {});
    ~SteppedRun() override;
    SteppedRun(const SteppedRun&) = delete;
    SteppedRun& operator=(const SteppedRun&) = delete;

    // Runs until `frame` frames have been presented (at once if they have);
    // false if the program ended before.
    bool advanceTo(int64_t frame);
    // Runs until the program has ended; its state stays readable until the
    // run is destroyed.
    void runToEnd();

    int64_t frame() const;
    bool ended() const;
    const ProgramState& state() const { return state_; }
    ReplayDirector& session() { return *session_; }

    // What the program told its debugger: DebugLog lines, the final text
    // ("Program has ended") and a runtime error, if any.
    std::vector<std::string> log() const;
    std::string finalText() const;
    std::string error() const;

private:
    class Debugger;

    void frameDone(int64_t frame) override;
    void programEnded(int64_t frame) override;
    void holdHere(std::unique_lock<std::mutex>& lock);
    void resumeUntilHeld(std::unique_lock<std::mutex>& lock);

    LoadedModule module_;
    ProgramState state_;
    std::unique_ptr<ReplayDirector> session_;
    std::unique_ptr<Debugger> debugger_;
    std::string commandLine_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int64_t target_ = 0;
    int64_t frame_ = 0;
    bool held_ = false;  // the program waits for the test
    bool ended_ = false;
    bool finished_ = false;  // runProgram has returned
    bool abandoned_ = false;
    std::thread thread_;
};

}  // namespace trevok::replay
