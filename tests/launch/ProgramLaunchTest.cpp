/*
 * Launches small native bodies as programs and checks what each run shows the outside: the events
 * its debugger hears, the boxes it opens, and the order in which modules are created and closed.
 * The module tests pass their own module list to launchProgram and let modules and debugger write
 * to one shared trace, so the order between the two is checked as well. The command line tests try
 * the splitting functions on plain text, then read the arguments back from inside a launched
 * program.
 */
#include "launch/ProgramLaunch.h"
#include "launch/StandaloneDebugger.h"
#include "runtime/CommandLine.h"
#include "runtime/Errors.h"
#include "runtime/SilentDebugger.h"
#include "support/CallCommand.h"
#include "support/RecordedBoxes.h"
#include "support/Recorder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace trevok {
namespace {

using testing::call;
using testing::RecordingDebugger;
using testing::runNative;
using testing::str;
using Events = std::vector<std::string>;

class ProgramLaunch : public ::testing::Test {
protected:
    // Lives as long as the test, so boxes from several launches in one test add up here.
    testing::RecordedBoxes boxes_;
};

// ---- how a run ends and what the debugger hears ----------------------------

struct EndingCase {
    const char* name;
    // Runs as the program's entry. A command that ends the run does so by an exception, so nothing
    // after it in the body executes unless the body catches it.
    std::function<void()> body;
    // The complete list in order; an empty one means the debugger must hear nothing, not even the
    // closing info.
    Events expected;
};

TEST_F(ProgramLaunch, EachWayOfEndingReachesTheDebuggerAtMostOnce) {
    const std::string longText(300, 'x');
    const EndingCase cases[] = {
        {"entry returns", [] {}, {"info Program has ended"}},
        {"End is silent", [] { call("_fend"); }, {}},
        {"RuntimeError", [] { call("_fruntimeerror", {str("boom")}); }, {"error boom"}},
        {"RuntimeError keeps 255 characters",
         [&] { call("_fruntimeerror", {str(longText)}); },
         {"error " + longText.substr(0, 255)}},
        {"RuntimeError cuts at a zero byte",
         [] { call("_fruntimeerror", {str(std::string("ab\0cd", 5))}); },
         {"error ab"}},
        {"empty RuntimeError still reports", [] { call("_fruntimeerror", {str("")}); }, {"error "}},
        {"a second error is dropped",
         [] {
             // Swallowing the exception keeps the body going after the first error has been
             // raised, which is the only way to reach the second call. The run must still report
             // the first text alone.
             try {
                 call("_fruntimeerror", {str("first")});
             } catch (const trEx&) {}
             call("_fruntimeerror", {str("second")});
         },
         {"error first"}},
        {"DebugLog and the hooks pass their words unchanged",
         [] {
             call("_fdebuglog", {str("hello")});
             // The words are heard as signed ints, so 0xFFFFFFFF arrives as -1.
             call("__trDebugEnter", {1, 2, 0xFFFFFFFFu});
             call("__trDebugStmt", {7, 8});
             call("__trDebugLeave");
         },
         {"log hello", "enter 1 2 -1", "statement 7 8", "leave", "info Program has ended"}},
        {"nothing reaches the debugger after requestEnd",
         [] {
             // The request returns and does not leave the body, so the calls below really are
             // made; their log, their error and the closing info are all withheld.
             runtimeGetRuntime()->requestEnd();
             call("_fdebuglog", {str("late")});
             call("_fruntimeerror", {str("late error")});
         },
         {}},
    };
    for (const EndingCase& c : cases) {
        RecordingDebugger debugger;
        runNative(c.body, &debugger);
        EXPECT_EQ(debugger.events(), c.expected) << c.name;
    }
}

TEST_F(ProgramLaunch, DebugStatementHookEndsTheRunOnceTheProgramMustEnd) {
    RecordingDebugger debugger;
    bool continued = false;
    runNative(
        [&] {
            // Only marks the run as ending. The statement hook that follows is what leaves the
            // body, so the assignment after it is never reached.
            runtimeGetRuntime()->requestEnd();
            call("__trDebugStmt", {1, 2});
            continued = true;
        },
        &debugger);
    EXPECT_FALSE(continued);
}

TEST_F(ProgramLaunch, StandaloneDebuggerShowsOnlyErrorsInAnErrorBox) {
    StandaloneDebugger debugger;
    runNative([] { call("_fdebuglog", {str("quiet")}); }, &debugger);  // log and info
    EXPECT_TRUE(boxes_.boxes().empty());

    runNative([] { call("_fruntimeerror", {str(std::string(300, 'e'))}); }, &debugger);
    auto boxes = boxes_.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error!");
    // The box gets the first 255 of the 300 characters, without the "error " that the recording
    // debugger puts in front.
    EXPECT_EQ(boxes[0].text, std::string(255, 'e'));
    EXPECT_EQ(boxes[0].buttons, platform::BoxButtons::Ok);
}

// ---- module creation and closing -------------------------------------------

Events* moduleTrace = nullptr;

// The functions take no arguments, so number and result are template arguments and the trace is
// reached through the global. The entry is written before the result is returned, so a failing
// create shows up too.
template <int N, bool Succeeds>
bool createModule() {
    moduleTrace->push_back("create " + std::to_string(N));
    return Succeeds;
}

template <int N>
bool closeModule() {
    moduleTrace->push_back("close " + std::to_string(N));
    return true;
}

// These modules bring no commands, so the entries run with them end by raise, throw or return.
void registerNothing(RegisterSymbolFn) {}

// Hears the final report in the same trace as the modules.
class TracingDebugger final : public SilentDebugger {
public:
    void onInfo(const char* text) override { moduleTrace->push_back(std::string("info ") + text); }
    void onError(const char* text) override {
        moduleTrace->push_back(std::string("error ") + text);
    }
};

// The global points at a local here and is valid only during the launch; a module function called
// later would write through null. The modules are passed as a span, so the caller's array must
// outlive the call.
Events runWithModules(std::span<const CommandModule> modules, std::function<void()> entry) {
    Events trace;
    moduleTrace = &trace;
    TracingDebugger debugger;
    RunRequest request;
    request.entry = std::move(entry);
    request.debugger = &debugger;
    request.modules = modules;
    launchProgram(request);
    moduleTrace = nullptr;
    return trace;
}

TEST_F(ProgramLaunch, FailingModuleCreateReportsAndClosesTheEarlierOnesInReverse) {
    // Module three fails, so it is not closed itself and four is never created. The failure is
    // heard as info, not as an error, before two and one close.
    const std::array<CommandModule, 4> modules{{
        {"one", registerNothing, createModule<1, true>, closeModule<1>},
        {"two", registerNothing, createModule<2, true>, closeModule<2>},
        {"three", registerNothing, createModule<3, false>, closeModule<3>},
        {"four", registerNothing, createModule<4, true>, closeModule<4>},
    }};
    bool entryRan = false;
    Events trace = runWithModules(modules, [&] { entryRan = true; });
    EXPECT_FALSE(entryRan);
    EXPECT_EQ(trace, (Events{"create 1", "create 2", "create 3",
                             "info Startup Error: three_create failed", "close 2", "close 1"}));
}

TEST_F(ProgramLaunch, ModulesCloseInReverseAfterTheEntryHoweverItEnds) {
    const std::array<CommandModule, 2> modules{{
        {"one", registerNothing, createModule<1, true>, closeModule<1>},
        {"two", registerNothing, createModule<2, true>, closeModule<2>},
    }};
    // In each of the three endings the report comes before the first close.
    EXPECT_EQ(runWithModules(modules, [] { raise("stopped"); }),
              (Events{"create 1", "create 2", "error stopped", "close 2", "close 1"}));
    // Any other exception ends the program as a runtime error at the launch.
    EXPECT_EQ(
        runWithModules(modules, [] { throw std::runtime_error("not ours"); }),
        (Events{"create 1", "create 2", "error Unexpected error: not ours", "close 2", "close 1"}));
    EXPECT_EQ(runWithModules(modules, [] {}),
              (Events{"create 1", "create 2", "info Program has ended", "close 2", "close 1"}));
}

TEST_F(ProgramLaunch, ASecondRunWhileOneIsInProgressDoesNothing) {
    RecordingDebugger outer, inner;
    bool innerRan = false;
    // The inner launch is made from the outer entry. It returns without running its body or
    // telling its debugger, and the outer run still ends normally.
    runNative([&] { runNative([&] { innerRan = true; }, &inner); }, &outer);
    EXPECT_FALSE(innerRan);
    EXPECT_TRUE(inner.events().empty());
    EXPECT_EQ(outer.events(), Events{"info Program has ended"});
}

// ---- command lines ---------------------------------------------------------

TEST(CommandLineText, ArgumentsFollowTheProgramPath) {
    // After a quoted path the arguments start right behind the closing quote and keep their
    // blanks; otherwise they start after the first blank that follows the path.
    const std::pair<const char*, const char*> cases[] = {
        {"\"/opt/my games/game\"   -a  b ", "   -a  b "},
        {"\"/opt/my games/game   -a", ""},  // no closing quote
        {"game", ""},                       // no blank
        {"   game -x", "-x"},               // leading blanks go first
        {"game\t-x", ""},                   // a tab is no blank
        {"\tgame -x", "-x"},                // nor is it removed
        {"", ""},
        {"    ", ""},
    };
    for (const auto& [line, arguments] : cases) EXPECT_EQ(argumentsOf(line), arguments) << line;
}

TEST_F(ProgramLaunch, CommandLineIsTheArgumentsTrimmedOfBlanksOnly) {
    // argumentsOf leaves the outer blanks on, and they are gone by the time the program reads its
    // command line: "   -a  b " becomes "-a  b". A tab stops the trimming and stays.
    const std::pair<std::string, std::string> cases[] = {
        {argumentsOf("\"/opt/my games/game\"   -a  b "), "-a  b"},
        {"  \t-a\t  ", "\t-a\t"},
        {"", ""},
    };
    for (const auto& [given, expected] : cases) {
        // Differs from every expected text, so a body that never ran cannot pass for an empty
        // command line.
        std::string seen = "unset";
        RecordingDebugger debugger;
        runNative([&] { seen = testing::takeText(call("_fcommandline")); }, &debugger, given);
        EXPECT_EQ(seen, expected) << '"' << given << '"';
    }
}

TEST(CommandLineText, ShellCommandsSplitIntoFileAndTrimmedParameters) {
    // Each row holds command, file and parameters. Without a closing quote the rest of the text,
    // opening quote included, is the file and the parameters are empty. Blanks inside the
    // parameters are kept.
    const std::array<const char*, 3> cases[] = {
        {"  \"/tmp/my dir/tool.sh\"   one two  ", "/tmp/my dir/tool.sh", "one two"},
        {"  \"/tmp/my dir/tool.sh one", "\"/tmp/my dir/tool.sh one", ""},
        {"tool --flag  x ", "tool", "--flag  x"},
        {"tool", "tool", ""},
        {"\"tool\"", "tool", ""},
    };
    for (const auto& [command, file, parameters] : cases) {
        ShellCommand parts = splitShellCommand(command);
        EXPECT_EQ(parts.file, file) << command;
        EXPECT_EQ(parts.parameters, parameters) << command;
    }
}

}  // namespace
}  // namespace trevok
