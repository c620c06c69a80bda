// Modules run in the test's process under replay scripts, stopped between
// frames to read their state by name.
#include <gtest/gtest.h>

#include "audio/AudioTestSupport.h"
#include "support/ReplayRun.h"
#include "support/ScratchDirectory.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace trevok::testing;

// Runs compiled modules through ReplayRun, which takes a module file and script text. advanceTo(n)
// lets the program run until frame n is done and stops it there, so that state() can read its
// globals, arrays and objects; runToEnd() lets it finish, and the state can still be read
// afterwards. A frame's scripted input arrives after that frame's Flip, so its effect shows one
// frame later. Tests of repeatability do the same run twice and compare the results.
std::string moduleFile(const std::string& name) {
    return std::string(TREVOK_BUILD_DIR) + "/tests/modules/" + name + ".tbm";
}

TEST(SteppedRun, ReadsGlobalsArraysAndObjectsByNameAfterAnyFrame) {
    ReplayRun run(moduleFile("replay_state"), "press space at frame 5");
    // One reference serves the whole test: it reads the program as it stands at the time of the
    // call, so the same name gives new values after each advance.
    const ProgramState& state = run.state();
    ASSERT_TRUE(run.advanceTo(3));
    EXPECT_EQ(run.frame(), 3);
    // The score grows by 10 a frame and by 1000 for the space key: 30 after frame 3, 60 + 1000 =
    // 1060 after frame 6, and 6000 + 1000 = 7000 after frame 600.
    EXPECT_EQ(state.integer("score"), 30);
    EXPECT_EQ(state.integer("_vscore"), 30) << "the defined name works too";
    EXPECT_EQ(state.real("speed"), 1.5f);
    EXPECT_EQ(state.text("level_name"), "level one");
    const ObjectRef player = state.object("player");
    // Fields are read by position, counted from 0, with a getter for the field's type: an integer,
    // a real and a string here.
    EXPECT_EQ(state.integerField(player, 0), 83);
    EXPECT_EQ(state.realField(player, 1), 2.5f);
    EXPECT_EQ(state.textField(player, 2), "pelkin");
    EXPECT_EQ(state.arrayInteger("grid", {3, 0}), 3);
    EXPECT_EQ(state.arraySizes("grid"), (std::vector<int32_t>{4, 3}));
    EXPECT_EQ(state.objectsOf("point_t").size(), 2u);

    ASSERT_TRUE(run.advanceTo(6));
    EXPECT_EQ(state.integer("score"), 1060) << "the space pressed after frame 5 was seen once";
    EXPECT_EQ(state.arrayInteger("grid", {2, 1}), 6);
    ASSERT_TRUE(run.advanceTo(21));
    // One of the two point_t objects is gone by now. The list holds just the player, and "other"
    // reads as an empty reference rather than a stale one.
    EXPECT_EQ(state.objectsOf("point_t"), std::vector<ObjectRef>{player});
    EXPECT_FALSE(state.object("other"));
    EXPECT_TRUE(run.advanceTo(21)) << "a frame already reached answers at once";

    run.runToEnd();
    EXPECT_TRUE(run.ended());
    EXPECT_EQ(run.frame(), 600);
    EXPECT_EQ(state.integer("score"), 7000) << "the end state stays readable";
    EXPECT_EQ(run.finalText(), "Program has ended");
    // The program ended at frame 600, so a later frame can't be reached and the answer is false.
    EXPECT_FALSE(run.advanceTo(601));
}

TEST(SteppedRun, BadNamesAndIndexesAreClearErrors) {
    ReplayRun run(moduleFile("replay_state"), "");
    // The grid and player cases below need the array and the object the program has set up by
    // frame 1; without them a different error would come first.
    ASSERT_TRUE(run.advanceTo(1));
    const ProgramState& state = run.state();
    // Messages count dimensions from 1 while indexes count from 0: for sizes 4 and 3 the last
    // valid element is {3, 2}, so 4 and 3 are each the first index too far. ObjectRef{16} is not
    // empty but points outside the program's memory, and must give an error instead of being read.
    const struct Case {
        std::function<void()> read;
        std::string message;
    } cases[] = {
        {[&] { state.integer("lives"); }, "the module defines no global 'lives'"},
        {[&] {
             state.arrayInteger("grid", {4, 0});
         },
         "index 4 is outside dimension 1 of 'grid' (size 4)"},
        {[&] {
             state.arrayInteger("grid", {0, 3});
         },
         "index 3 is outside dimension 2 of 'grid' (size 3)"},
        {[&] { state.arrayInteger("grid", {0}); }, "has 2 dimensions, not 1"},
        {[&] { state.integerField(state.object("player"), 3); }, "has no field 3 (its type has 3)"},
        {[&] { state.integerField(ObjectRef{}, 0); }, "no object"},
        {[&] { state.integerField(ObjectRef{16}, 0); }, "outside the program's memory"},
        {[&] { state.text("score"); }, "'score' holds no live string"},
        {[&] { state.objectsOf("enemy_t"); }, "the module defines no type 'enemy_t'"},
    };
    for (const Case& c : cases) {
        try {
            c.read();
            ADD_FAILURE() << "no error for: " << c.message;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(SteppedRun, AnAbandonedRunEndsTheProgram) {
    {
        // The script has no stop, so the program is still in mid-run at frame 10 when the scope
        // closes. Destroying the ReplayRun has to end it before the next one starts.
        ReplayRun run(moduleFile("replay_flipper"), "");
        ASSERT_TRUE(run.advanceTo(10));
    }
    ReplayRun next(moduleFile("replay_flipper"), "stop at frame 5");
    next.runToEnd();
    EXPECT_EQ(next.frame(), 5) << "a later run starts afresh and the script's stop ends it";
}

// Scripted input reaches every device, in full screen (where keyboard and
// mouse are acquired) as in a window, and the real devices are not read.
TEST(SteppedRun, ScriptedInputReachesKeyboardMouseAndJoysticks) {
    const std::string script =
        "joystick 0 gamepad\njoystick 1 stick\n"
        "hold right from frame 2 to 4; press space at frame 2; press a at frame 3\n"
        "mouse-move 300 17 at frame 3; mouse-down 1 at frame 3; click 2 at frame 3; mouse-wheel "
        "-360 at frame 3\n"
        "joy-axis 0 x 65535 at frame 3; joy-axis 0 y 0 at frame 3; joy-down 0 3 at frame 3\n"
        "mouse-up 1 at frame 5; joy-up 0 3 at frame 5; joy-axis 0 x 32767 at frame 5\n"
        "stop at frame 8";
    for (const std::string commandLine : {"", "window"}) {
        SCOPED_TRACE(commandLine.empty() ? "full screen" : "window");
        // The same script runs in both modes; only the command line tells the module which one to
        // use. It needs its own line, since it extends to the line's end.
        ReplayRun run(moduleFile("replay_input"), "command-line " + commandLine + "\n" + script);
        const ProgramState& s = run.state();
        ASSERT_TRUE(run.advanceTo(2));
        EXPECT_EQ(s.integer("joy_type"), 1);
        EXPECT_EQ(s.integer("joy_second_type"), 2);
        EXPECT_EQ(s.integer("key_right"), 0) << "frame 2's input comes after its Flip";
        ASSERT_TRUE(run.advanceTo(3));
        EXPECT_EQ(s.integer("key_right"), 1);
        EXPECT_EQ(s.integer("space_hits"), 1);
        // The module takes one character per frame from the queue. Right and space both went down
        // at frame 2, so 30 is read in frame 3, the space in frame 4, and the 'a' pressed at frame
        // 3 waits until frame 5.
        EXPECT_EQ(s.integer("last_char"), 30) << "Right was queued first";
        ASSERT_TRUE(run.advanceTo(4));
        EXPECT_EQ(s.integer("last_char"), ' ');
        EXPECT_EQ(s.integer("mouse_x"), 300);
        EXPECT_EQ(s.integer("mouse_y"), 17);
        EXPECT_EQ(s.integer("mouse_left"), 1);
        EXPECT_EQ(s.integer("right_hits"), 1);
        // The script's wheel movement is in units of 120 per notch: -360 / 120 = -3.
        EXPECT_EQ(s.integer("wheel"), -3);
        // Script axes run from 0 to 65535 with the middle at 32767. So 65535 on x is direction 1,
        // 0 on y is about -1.0, and 32767 at frame 5 brings the x direction back to 0.
        EXPECT_EQ(s.integer("joy_x_dir"), 1);
        EXPECT_NEAR(s.real("joy_y"), -1.0f, 1e-4f);
        EXPECT_EQ(s.integer("joy_button"), 1);
        ASSERT_TRUE(run.advanceTo(5));
        EXPECT_EQ(s.integer("last_char"), 'a');
        run.runToEnd();
        EXPECT_EQ(run.frame(), 8);
        EXPECT_EQ(s.integer("key_right"), 0);
        // Hits count presses, so the total stays at 1 after the key is released, while the held
        // states around it return to 0.
        EXPECT_EQ(s.integer("space_hits"), 1);
        EXPECT_EQ(s.integer("mouse_left"), 0);
        EXPECT_EQ(s.integer("joy_x_dir"), 0);
        EXPECT_EQ(s.integer("joy_button"), 0);
    }
}

// Held arrow keys move the square at 120 pixels per second of MilliSecs
// time; on the virtual clock the same script always gives the same path.
TEST(SteppedRun, TheSameScriptGivesTheSameFramesAndPosition) {
    const std::string script =
        "hold right from frame 10 to 70; hold down from frame 40 to 100\nstop at frame 130";
    std::vector<std::vector<trevok::replay::FrameHash>> hashes;
    // Collects x and y of the first round, then x and y of the second, so the one comparison at
    // the end checks both the values and that the rounds agree.
    std::vector<int32_t> positions;
    for (int round = 0; round < 2; ++round) {
        FrameOptions options;
        options.hashEveryFrame = true;
        ReplayRun run(moduleFile("replay_square"), script, options);
        ASSERT_TRUE(run.advanceTo(10));
        // Positions are in thousandths of a pixel, so this is x 160, where the square starts. The
        // hold begins at frame 10, but its key press comes after that frame's Flip and has moved
        // nothing yet.
        EXPECT_EQ(run.state().integer("square_x"), 160000);
        run.runToEnd();
        EXPECT_EQ(run.frame(), 130);
        hashes.push_back(run.session().hashes());
        positions.push_back(run.state().integer("square_x"));
        positions.push_back(run.state().integer("square_y"));
    }
    EXPECT_EQ(hashes[0].size(), 130u);
    // Compares the whole list, so a single differing frame fails the test even when the final
    // positions match. Downward the square would go from 120 to 240, but it stops at 224, 16
    // pixels short.
    EXPECT_EQ(hashes[0], hashes[1]);
    // The keys were held for 60 blanks, exactly one second: 120 pixels.
    EXPECT_EQ(positions, (std::vector<int32_t>{280000, 240000 - 16000, 280000, 224000}));
}

// Sounds are mixed on the program's clock: a half-second sound ends after
// the blank at 500 ms in every replay, however busy the machine is.
TEST(SteppedRun, SoundsEndAtTheSameProgramTime) {
    // Declared outside the loop so that the sound file exists for both rounds.
    ScratchDirectory work("trevok-replay-sound");
    const std::string sound = (work / "beep.wav").string();
    writeSine(sound, 440, 0.5, 22050);
    std::vector<int32_t> ends;
    for (int round = 0; round < 2; ++round) {
        ReplayRun run(moduleFile("replay_sound"), "command-line " + sound);
        run.runToEnd();
        EXPECT_EQ(run.log(), std::vector<std::string>{});
        ends.push_back(run.state().integer("sound_frames"));
    }
    EXPECT_EQ(ends[0], ends[1]);
    // Half a second at 60 blanks a second is 30 frames. The upper limit leaves two frames for
    // starting the sound and noticing its end, but the two rounds must agree exactly.
    EXPECT_GE(ends[0], 30);
    EXPECT_LE(ends[0], 32);
}

}  // namespace
