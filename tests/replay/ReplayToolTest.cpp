// trevok-run --record and --replay, run as the separate processes they are.
#include <gtest/gtest.h>

#include "platform/image/ImageFile.h"
#include "support/CommandRun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using trevok::testing::onPath;
using trevok::testing::ScratchDirectory;
using trevok::testing::slurp;

using Outcome = trevok::testing::CommandOutcome;

std::vector<std::string> lines(const std::string& text, const std::string& prefix = "") {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(prefix)) result.push_back(line);
    return result;
}

std::string build(const std::string& path) { return std::string(TREVOK_BUILD_DIR) + "/" + path; }
std::string module(const std::string& name) { return build("tests/modules/" + name + ".tbm"); }

class ReplayTool : public trevok::testing::CommandTest {
protected:
    ReplayTool() : CommandTest("trevok-replay-tool") {}

    // Runs trevok-run with these arguments (paths of ours, no quoting needed).
    Outcome run(const std::string& arguments) {
        return CommandTest::run(build("bin/trevok-run") + " " + arguments);
    }

    fs::path script(const std::string& name, const std::string& text) {
        const fs::path path = work_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

// Every time source reads the virtual clock: waits move it by exactly their
// length, blanks are 1000/60 ms apart without drift, timers count whole
// periods of it, and the date runs from the script's start.
TEST_F(ReplayTool, ProgramTimeMovesOnlyByTheProgramsWaits) {
    const fs::path facts = script(
        "clock.rpl", "trevok-replay 1\nstart-millisecs 5000\nstart-time 2026-12-15 23:59:50\n");
    const auto started = std::chrono::steady_clock::now();
    const Outcome outcome = run("--replay " + facts.string() + " " + module("replay_clock"));
    const auto wall = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // The 600 flips start at 8,266 ms: their first blank is 1/60 s boundary
    // 496 (8,266.7 ms), the last boundary 1095 (18,250 ms).
    const std::vector<std::string> expected = {
        "start 5000", "delay 3000",     "ticks 1",    "tick-wait 16",
        "ticks 15",   "timer-time 266", "flips 9984", "16 Dec 2026 00:00:03",
        "scanline 0", "long 600000",
    };
    EXPECT_EQ(lines(outcome.out), expected);
    // Waiting for real, the last Delay alone would take ten minutes.
    EXPECT_LT(wall, std::chrono::minutes(1));
}

TEST_F(ReplayTool, MalformedScriptsEndWithStatus2AndTheLine) {
    const struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"trevok-replay 7\n", ":1: unsupported version '7'"},
        {"trevok-replay 1\npress 57 at frame 3\nsqueeze 1 at frame 4\n",
         ":3: unknown statement 'squeeze'"},
        {"trevok-replay 1\npress 57 at frame 30\npress 57 at frame 3\n",
         ":3: frame 3 comes before frame 30"},
        {"trevok-replay 1\nkey-down 57 at fr", ":2: 'frame' expected, found 'fr'"},
        {std::string("trevok-replay 1\n\0\n", 18), ": not a text file"},
    };
    for (const Case& c : cases) {
        const fs::path file = script("bad.rpl", c.text);
        const Outcome outcome = run("--replay " + file.string() + " " + module("replay_square"));
        EXPECT_EQ(outcome.status, 2) << c.text;
        EXPECT_EQ(outcome.out, "");
        EXPECT_NE(outcome.err.find(file.string() + c.message), std::string::npos) << outcome.err;
    }
    const Outcome missing =
        run("--replay " + (work_ / "none.rpl").string() + " " + module("replay_square"));
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("none.rpl: cannot read the replay script"), std::string::npos)
        << missing.err;
    EXPECT_EQ(run("--frames 10 " + module("replay_square")).status, 3)
        << "replay options need --replay";
    EXPECT_EQ(run("--replay " + (work_ / "none.rpl").string()).status, 3) << "no module";
}

// Graphics 320, 240, 0, 0 is full screen; a replay shows nothing yet hashes
// and saves what the screen would show (into a folder it makes).
TEST_F(ReplayTool, FullScreenFramesAreHashedAndSavedHeadless) {
    const fs::path empty = script("empty.rpl", "trevok-replay 1\n");
    const std::string arguments =
        "--replay " + empty.string() + " --frame-hashes 1,60,120 --save-frames 60 --out " +
        (work_ / "shots").string() + " --frames 120 " + module("replay_flipper");
    const Outcome first = run(arguments);
    const Outcome second = run(arguments);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(lines(first.out, "frame ").size(), 3u) << first.out;
    EXPECT_EQ(first.out, second.out);
    EXPECT_NE(first.err.find("replayed 120 frames: 2.000 s of program time"), std::string::npos)
        << first.err;

    auto picture = trevok::platform::loadImageFile((work_ / "shots" / "frame-60.png").string());
    ASSERT_TRUE(picture.has_value()) << first.out;
    ASSERT_EQ(picture->width, 320);
    ASSERT_EQ(picture->height, 240);
    auto pixel = [&](int x, int y) {
        const uint8_t* at =
            picture->bits.data() + static_cast<size_t>(239 - y) * picture->pitch + x * 4;
        return (uint32_t{at[2]} << 16) | (uint32_t{at[1]} << 8) | at[0];
    };
    // Frame 60 drew the bar at x 59; depth 0 gives 16-bit pixels.
    EXPECT_EQ(pixel(62, 120), 0x0080F8u);
    EXPECT_EQ(pixel(58, 120), 0u);
    EXPECT_EQ(pixel(62, 99), 0u);
}

// A bound executable's command line is the program's own: it records when
// TREVOK_RECORD names a file, and trevok-run replays the executable itself.
TEST_F(ReplayTool, BoundExecutablesRecordThroughTheEnvironment) {
    const fs::path game = work_ / "game", recording = work_ / "game.rpl";
    const std::string bind = build("bin/trevok-module") + " bind " + build("bin/trevok") + " " +
                             module("replay_sound") + " -o " + game.string();
    ASSERT_EQ(std::system(bind.c_str()), 0);
    const std::string record =
        "TREVOK_RECORD=" + recording.string() + " " + game.string() + " nothing.wav";
    ASSERT_EQ(std::system(record.c_str()), 0);
    const std::string text = slurp(recording);
    EXPECT_TRUE(text.starts_with("trevok-replay 1\ncommand-line nothing.wav\n")) << text;
    EXPECT_NE(text.find("\nstop at frame 0 time 1\n"), std::string::npos) << text;

    const Outcome replayed = run("--replay " + recording.string() + " " + game.string());
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(replayed.out, "no sound\n");
}

class RecordInWindow : public ReplayTool {
protected:
    void SetUp() override {
        if (!onPath("xvfb-run") || !onPath("xdotool")) GTEST_SKIP() << "needs xvfb-run and xdotool";
    }
};

// The square driven by real key events in a real window, in a window and in
// full screen, is recorded; two replays give the same frames and both end
// where the recording did.
TEST_F(RecordInWindow, RecordedKeysReplayToTheSameFramesAndPosition) {
    const std::string source = std::string(TREVOK_SOURCE_DIR) + "/tests/replay/";
    for (const std::string commandLine : {"", "full"}) {
        SCOPED_TRACE(commandLine.empty() ? "window" : "full screen");
        const fs::path recording = work_ / "square.rpl", log = work_ / "recorded.log";
        const std::string firstDisplay = std::to_string(100 + getpid() % 800);
        const std::string command = "xvfb-run -a -n " + firstDisplay +
                                    " -s '-screen 0 800x600x24' sh " + source +
                                    "record_window.sh square " + build("bin/trevok-run") + " " +
                                    module("replay_square") + " " + recording.string() + " " +
                                    log.string() + " " + source + "square_keys.sh " + commandLine;
        ASSERT_EQ(std::system(command.c_str()), 0) << slurp(log.string() + ".err");
        const std::vector<std::string> recorded = lines(slurp(log), "at ");
        ASSERT_EQ(recorded.size(), 1u) << slurp(log) << slurp(log.string() + ".err");
        const std::string text = slurp(recording);
        EXPECT_NE(text.find("command-line " + commandLine + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("key-down 205 at frame"), std::string::npos) << text;
        EXPECT_NE(text.find("key-down 208 at frame"), std::string::npos) << text;
        EXPECT_NE(text.find("key-down 1 at frame"), std::string::npos) << text;
        EXPECT_NE(recorded[0], "at 160 120") << "the keys moved the square";

        const std::string replay =
            "--replay " + recording.string() + " --frame-hashes " + module("replay_square");
        const Outcome first = run(replay);
        const Outcome second = run(replay);
        EXPECT_EQ(first.status, 0) << first.err;
        EXPECT_EQ(lines(first.out, "at "), recorded) << text;
        EXPECT_EQ(lines(second.out, "at "), recorded);
        const std::vector<std::string> hashes = lines(first.out, "frame ");
        EXPECT_GT(hashes.size(), 30u);
        EXPECT_EQ(hashes, lines(second.out, "frame "));
    }
}

}  // namespace
