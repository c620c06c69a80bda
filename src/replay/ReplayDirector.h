// A recording or replaying run. The session is the run's director: it puts
// the program on a virtual clock, takes the input the program sees either
// from the real devices (recording, written to a script as it arrives) or
// from a script (replaying), and counts, hashes and saves presented frames.
//
// Input arrives only at input points: the first time the host's pump runs
// after the frame count or the program time (in whole milliseconds) has
// moved. Both move only by the program's own flips and waits, so a replay
// meets the same points in the same order as the recording did, and a change
// stamped with a point's frame and time reaches the program exactly where
// it did when it was recorded.
#pragma once

#include "input/InputChange.h"
#include "replay/Script.h"
#include "replay/VirtualClock.h"
#include "runtime/RunDirector.h"

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace trevok::replay {

struct FrameOptions {
    bool hashEveryFrame = false;
    std::set<int64_t> hashFrames;  // frames (1 is the first presented) whose hash is taken
    std::set<int64_t> saveFrames;  // frames saved as frame-N.png
    std::string saveDirectory = ".";
    int64_t stopFrame = -1;   // end the program once this many frames are presented
    bool showReplay = false;  // show a replay's frames in its window (recordings always do)
};

struct FrameHash {
    int64_t frame;
    uint64_t hash;
    bool operator==(const FrameHash&) const = default;
};

// Hears of frames and of the program's end, on the program's thread (the
// stepped test runs wait there).
class ReplayListener {
public:
    virtual ~ReplayListener() = default;
    virtual void frameDone(int64_t frame) = 0;
    virtual void programEnded(int64_t frame) = 0;
};

class ReplayDirector final : public RunDirector {
public:
    // Replays a script: the program's input comes only from it.
    static std::unique_ptr<ReplayDirector> replaying(Script script, FrameOptions options = {});
    // Records the real input into a script file; its header is written at
    // once from `facts` (command line, start time). Null, with *failure set,
    // when the file cannot be written or another session is installed.
    static std::unique_ptr<ReplayDirector> recording(const std::string& path, Script facts,
                                                     FrameOptions options, std::string* failure);
    ~ReplayDirector() override;
    ReplayDirector(const ReplayDirector&) = delete;
    ReplayDirector& operator=(const ReplayDirector&) = delete;

    bool isRecording() const { return recording_; }
    const Script& script() const { return script_; }
    VirtualClock& clock() { return clock_; }
    int64_t frames() const { return frames_.load(); }
    int64_t elapsedNanos() const { return clock_.elapsedNanos(); }
    const std::vector<FrameHash>& hashes() const { return hashes_; }
    // Lines for "frame N HASH" and saved-frame notices; standard output
    // when not set.
    void setOutput(std::function<void(const std::string&)> output) { output_ = std::move(output); }
    void setListener(ReplayListener* listener) { listener_ = listener; }
    // Any thread: the program ends at its next input point.
    void requestStop() { stopRequested_ = true; }
    // Problems met on the way (a frame that could not be saved), for the driver.
    const std::vector<std::string>& problems() const { return problems_; }

    // RunDirector
    InputFeed inputFeed() const override;
    bool showsFrames() const override { return recording_ || options_.showReplay; }
    std::vector<int32_t> scriptedJoysticks() const override { return script_.joystickTypes; }
    void joysticksFound(const std::vector<int32_t>& types) override;
    void capture(const InputChange& change) override;
    void inputPoint(RuntimeHost& host) override;
    void framePresented(GraphicsDevice& device) override;
    void programEnded() override;

private:
    ReplayDirector(Script script, FrameOptions options, bool recording);

    void deliverCaptured(InputSystem* input, const Stamp& at);
    void deliverScripted(InputSystem* input, const Stamp& at);
    void write(const std::string& text);
    void say(const std::string& line);
    bool wantsHash(int64_t frame) const;
    void saveFrame(GraphicsDevice& device, int64_t frame);

    Script script_;
    FrameOptions options_;
    const bool recording_;
    VirtualClock clock_;
    std::ofstream file_;  // recording
    bool headerWritten_ = false;
    std::vector<InputChange> captured_;  // recording: waiting for the next input point
    size_t nextEvent_ = 0;               // replaying: the first event not yet applied
    bool stopByScript_ = false;
    std::atomic<bool> stopRequested_{false};
    Stamp lastPoint_{-1, -1};
    std::atomic<int64_t> frames_{0};
    std::vector<FrameHash> hashes_;
    std::vector<std::string> problems_;
    std::function<void(const std::string&)> output_;
    ReplayListener* listener_ = nullptr;
    bool installed_ = false;
};

// Records a run of `commandLine` into a script file, from the date and time
// now; see ReplayDirector::recording.
std::unique_ptr<ReplayDirector> startRecording(const std::string& path,
                                               const std::string& commandLine, std::string* failure,
                                               FrameOptions options = {});

// The hash of what a display shows: its front buffer's size, pixel layout
// and pixels, in hexadecimal as printed.
uint64_t frontBufferHash(GraphicsDevice& device);
std::string hashText(uint64_t hash);

}  // namespace trevok::replay
