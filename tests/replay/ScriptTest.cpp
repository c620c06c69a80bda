// The replay script's text form: what hand-written scripts may say, what a
// recording writes, and the errors malformed scripts give.
#include <gtest/gtest.h>

#include "replay/Script.h"

#include <string>
#include <vector>

namespace {

using namespace trevok::replay;
using Kind = EventKind;

// Feeds script text to parseScript and compares the resulting Script, or the ScriptError it
// throws, with what is expected; formatScript supplies the way back from a Script to text. Events
// are compared whole, stamp included, and at() builds those stamps: a millis of -1 stands for a
// statement that gives a frame but no time. The cases cover hand-written statements, a round trip,
// malformed lines and text cut off at any length.
Stamp at(int64_t frame, int64_t millis = -1) { return Stamp{frame, millis}; }

TEST(ReplayScript, HandWrittenStatementsBecomeStampedChangesInOrder) {
    // A line may hold several statements separated by semicolons, may be indented, and may be a
    // comment. The joystick line has to come before the joy- statements, because a port that is
    // not declared is an error.
    const Script script = parseScript(
        "trevok-replay 1\n"
        "# the player runs right and jumps once\n"
        "hold right from frame 10 to 200; press space at frame 50\n"
        "hold 30 from frame 50 time 800 to frame 60 time 990\n"
        "  key-down 42 at frame 60 time 1001\n"
        "joystick 0 gamepad\n"
        "joy-axis 0 y 65535 at frame 70\n"
        "joy-down 0 3 at frame 70; click 2 at frame 80\n"
        "mouse-move 12 -3 at frame 90; mouse-wheel -120 at frame 90\n"
        "stop at frame 300\n");
    // The events are ordered by stamp, not by statement. "hold right from frame 10 to 200" comes
    // first in the text, but its KeyUp lands next to last, after the mouse events of frame 90. A
    // press or click lasts one frame: space goes down at 50 and up at 51. Within frame 60, time
    // 990 comes before 1001, and events with equal stamps, as at frame 70, keep the order they
    // were written in.
    const std::vector<Event> expected = {
        {at(10), Kind::KeyDown, 205},         {at(50), Kind::KeyDown, 57},
        {at(50, 800), Kind::KeyDown, 30},     {at(51), Kind::KeyUp, 57},
        {at(60, 990), Kind::KeyUp, 30},       {at(60, 1001), Kind::KeyDown, 42},
        {at(70), Kind::JoyAxis, 0, 1, 65535}, {at(70), Kind::JoyDown, 0, 3},
        {at(80), Kind::MouseDown, 2},         {at(81), Kind::MouseUp, 2},
        {at(90), Kind::MouseMove, 12, -3},    {at(90), Kind::MouseWheel, -120},
        {at(200), Kind::KeyUp, 205},          {at(300), Kind::Stop},
    };
    EXPECT_EQ(script.events, expected);
    EXPECT_EQ(script.joystickTypes, std::vector<int32_t>{1});
    // Without a command-line statement the optional stays empty, which keeps "not given" apart
    // from a command line given as empty text.
    EXPECT_FALSE(script.commandLine.has_value());
}

TEST(ReplayScript, HeaderFactsAndEventsSurviveWritingAndReading) {
    Script script;
    // The double space and the # must come back unchanged, so a command line runs to the end of
    // its line and is not stripped of comments as other lines are.
    script.commandLine = "-level 2  # not a comment";
    // Above 2,147,483,647, so the round trip fails if the value passes through a signed 32-bit
    // integer on the way.
    script.startMillis = 4'000'000'000u;
    script.startTime = *parseStartTime("2026-12-15 16:40:00");
    // Two ports of different types: the events below use axis 2 on port 1 and button 31 on port 0,
    // and both ports must be declared for the text to parse again.
    script.joystickTypes = {2, 1};
    script.events = {{at(0, 0), Kind::MouseMove, 160, 120},
                     {at(3, 50), Kind::KeyDown, 203},
                     {at(3, 50), Kind::JoyAxis, 1, 2, 0},
                     {at(4, 66), Kind::JoyUp, 0, 31},
                     {at(9, 150), Kind::Stop}};
    const std::string text = formatScript(script);
    const Script back = parseScript(text);
    EXPECT_EQ(back.commandLine, script.commandLine);
    EXPECT_EQ(back.startMillis, script.startMillis);
    EXPECT_EQ(formatStartTime(back.startTime), "2026-12-15 16:40:00");
    EXPECT_EQ(back.joystickTypes, script.joystickTypes);
    EXPECT_EQ(back.events, script.events);
    // Formatting the parsed script must reproduce the text exactly, which also catches a
    // difference that the field comparisons above do not look at.
    EXPECT_EQ(formatScript(back), text);
}

TEST(ReplayScript, MalformedScriptsNameTheLine) {
    const struct Case {
        std::string text;
        int32_t line;
        std::string message;
    } cases[] = {
        {"trevok-replay 2\n", 1, "unsupported version '2': this build reads version 1"},
        {"# made by hand\n\ntrevok-replay one\n", 3, "unsupported version 'one'"},
        {"key-down 5 at frame 1\n", 1, "not a replay script: 'trevok-replay 1' expected first"},
        {"", 0, "the script is empty"},
        {"trevok-replay 1\nkey-dwn 5 at frame 1\n", 2, "unknown statement 'key-dwn'"},
        {"trevok-replay 1\npress 300 at frame 1\n", 2, "a key number 300 is outside 1..255"},
        {"trevok-replay 1\npress jump at frame 1\n", 2, "a key number expected, found 'jump'"},
        {"trevok-replay 1\npress 5 at frame 20\npress 6 at frame 10\n", 3,
         "frame 10 comes before frame 20 of an earlier statement"},
        {"trevok-replay 1\nkey-down 5 at frame 9 time 200\nkey-up 5 at frame 9 time 100\n", 3,
         "frame 9 time 100 comes before frame 9 time 200"},
        {"trevok-replay 1\nkey-down 5 at\n", 2, "the statement ends early: 'frame' expected"},
        {"trevok-replay 1\nkey-down 5 at frame\n", 2,
         "the statement ends early: a frame number expected"},
        {"trevok-replay 1\nmouse-move 5\n", 2, "the statement ends early: a y position expected"},
        {"trevok-replay 1\nkey-down 5 at frame 3 now\n", 2,
         "unexpected 'now' at the end of the statement"},
        {"trevok-replay 1\nkey-down 5 at frame -1\n", 2, "a frame number -1 is outside"},
        {"trevok-replay 1\nhold 5 from frame 9 to 9\n", 2, "a hold must end after it starts"},
        {"trevok-replay 1\njoy-down 0 1 at frame 1\n", 2, "joystick port 0 is not declared"},
        {"trevok-replay 1\njoystick 1 gamepad\n", 2, "joystick 1 declared out of order"},
        {"trevok-replay 1\njoystick 0 wheel\n", 2, "joystick type 'gamepad' or 'stick' expected"},
        {"trevok-replay 1\njoystick 0 stick\njoy-axis 0 w 1 at frame 1\n", 3,
         "an axis (x, y or z) expected"},
        {"trevok-replay 1\nstart-time 2026-02-30 10:00:00\n", 2, "is not a date and time"},
        {"trevok-replay 1\nstart-millisecs 4294967296\n", 2, "outside 0..4294967295"},
        {"trevok-replay 1\ntrevok-replay 1\n", 2, "the version line may appear only once"},
    };
    for (const Case& c : cases) {
        try {
            parseScript(c.text);
            // Reached when parseScript returns normally, so a malformed script that is accepted
            // fails the test instead of passing unnoticed.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ScriptError& error) {
            EXPECT_EQ(error.line(), c.line) << c.text;
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << c.text << "\n"
                << error.what();
            if (c.line > 0) {
                EXPECT_TRUE(
                    std::string(error.what()).starts_with("line " + std::to_string(c.line) + ": "))
                    << error.what();
            }
        }
    }
}

// A script cut off anywhere (a file truncated while it was written) is
// either a shorter valid script or an error naming a line.
TEST(ReplayScript, EveryTruncationParsesOrFailsCleanly) {
    Script script;
    script.commandLine = "a b";
    script.joystickTypes = {1};
    script.events = {{at(1, 16), Kind::KeyDown, 205},
                     {at(2, 33), Kind::JoyAxis, 0, 0, 12345},
                     {at(30, 500), Kind::KeyUp, 205},
                     {at(31, 516), Kind::Stop}};
    const std::string text = formatScript(script);
    // Runs up to and including the full size, so both the empty text and the complete script are
    // tried.
    for (size_t length = 0; length <= text.size(); ++length) {
        try {
            const Script part = parseScript(text.substr(0, length));
            // Only the number of events can be compared, because a cut may leave a valid statement
            // with another value: "at frame 30" cut to "at frame 3" still parses and still follows
            // frame 2.
            EXPECT_LE(part.events.size(), script.events.size());
        } catch (const ScriptError& error) {
            // 0 has to be allowed, since length 0 gives the empty script's error.
            EXPECT_GE(error.line(), 0) << length;
        }
    }
}

}  // namespace
