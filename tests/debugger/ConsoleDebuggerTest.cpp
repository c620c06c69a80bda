// trevok-run's console debugger, driven through standard input as a script
// or a test drives it: stops, breakpoints, stepping, printing, quitting.
#include "cpu/ModuleFixture.h"
#include "support/CommandRun.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace trevok {
namespace {

using testing::modulePath;
using testing::slurp;

// Runs the real trevok-run in a process of its own and judges it by exit status, output and the
// file its program wrote. Prebuilt modules mostly go through debug, which hands over the whole
// command script as standard input and returns the output split into lines. The interrupt test
// starts its own child because its input must stay open, and the native test first compiles a
// program. The expected numbers come from the globals and loops of the stopper and hooked modules,
// so a change there has to be matched here.
struct Outcome {
    int status = -1;
    std::vector<std::string> out;  // standard output, a line each
    std::string err;
};

// The newline is dropped and a last line without one still counts: "a\n\nb" gives three lines, the
// middle one empty, and empty text gives none.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The stopper module gets the path of written.txt as its command line, so a test can compare what
// the program logged with what reached the disk.
class ConsoleDebugger : public testing::CommandTest {
protected:
    ConsoleDebugger() : CommandTest("trevok-debugger") {}

    // trevok-run OPTIONS MODULE ARGUMENTS with `commands` as its standard input
    // (every part is a path or word of ours: no quoting needed).
    Outcome debug(const std::string& module, const std::string& commands,
                  const std::string& options = "", const std::string& arguments = "") {
        // Options must come before the module and the program's arguments after it; an empty
        // string merely leaves an extra space.
        testing::CommandOutcome outcome =
            run(std::string(TREVOK_BUILD_DIR) + "/bin/trevok-run " + options + " " +
                    modulePath(module) + " " + arguments,
                commands);
        // The values fill Outcome in the order its fields are declared, so reordering the fields
        // would break this line.
        return {outcome.status, linesOf(outcome.out), outcome.err};
    }

    std::string written() const { return slurp(work_ / "written.txt"); }
    std::string writtenPath() const { return (work_ / "written.txt").string(); }
};

// Lines matching a pattern, in order.
std::vector<std::string> matching(const std::vector<std::string>& lines,
                                  const std::string& pattern) {
    // The pattern has to cover the whole line, which is why callers looking for a prefix end
    // theirs with ".*".
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (std::regex_match(line, std::regex(pattern))) found.push_back(line);
    return found;
}

// Compares whole lines, so leading spaces and punctuation in the expected text count.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Expects four lines: "before" from the program, the stop message, the answer to print, and
// "after" once continue resumes it. The closing message goes to standard error, so it is not among
// them.
TEST_F(ConsoleDebugger, StopThenContinueRunsTheRestOfTheProgram) {
    Outcome run = debug("debugger_stopper", "print count\ncontinue\n", "", writtenPath());
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.out.size(), 4u) << run.err;
    EXPECT_EQ(run.out[0], "before");
    // No hooks: where the module called Stop, in its own names.
    EXPECT_TRUE(std::regex_match(run.out[1],
                                 std::regex("Stopped in Stop, called from __MAIN\\+0x[0-9a-f]+")))
        << run.out[1];
    EXPECT_EQ(run.out[2], "count = 42");
    EXPECT_EQ(run.out[3], "after");
    EXPECT_EQ(run.err, "Program has ended\n");
    EXPECT_NE(written().find("written after the stop"), std::string::npos);
}

TEST_F(ConsoleDebugger, StopThenQuitEndsTheProgramWithItsFilesIntact) {
    Outcome run = debug("debugger_stopper", "quit\n", "", writtenPath());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(contains(run.out, "after"));
    // The file was never closed by the program: the end of the run flushed it.
    EXPECT_NE(written().find("written before the stop"), std::string::npos);
    // Stop comes before the second WriteLine, so finding that line would mean quit had let the
    // program run on.
    EXPECT_EQ(written().find("written after the stop"), std::string::npos);
}

// The prompt waits on input that never comes; Ctrl+C ends the program
// there as it would a running one, files flushed.
TEST_F(ConsoleDebugger, InterruptAtThePromptEndsTheProgram) {
    // The parent keeps the write end open and sends nothing, so the prompt blocks. A closed pipe
    // would read as end of input, and the program would run on to its end.
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    const std::string runner = std::string(TREVOK_BUILD_DIR) + "/bin/trevok-run";
    const std::string module = modulePath("debugger_stopper"), file = writtenPath(),
                      out = (work_ / "out").string();
    const pid_t child = fork();
    if (child == 0) {
        dup2(input[0], STDIN_FILENO);
        // The child must drop its copy of the write end, or it would hold its own input open even
        // after the parent closes the pipe.
        close(input[1]);
        // Standard output goes to a file so that the parent can watch for the stop message while
        // the child still runs.
        freopen(out.c_str(), "w", stdout);
        execl(runner.c_str(), runner.c_str(), module.c_str(), file.c_str(),
              static_cast<char*>(nullptr));
        // Reached only if execl fails; _exit leaves without running the test process's own exit
        // handlers in the child.
        _exit(127);
    }
    close(input[0]);
    // Polls for up to 600 × 100 ms, one minute, so that the signal arrives at the prompt and not
    // while the program is still starting.
    for (int wait = 0; wait < 600 && slurp(work_ / "out").find("Stopped") == std::string::npos;
         ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(child, SIGINT);
    int raw = 0;
    waitpid(child, &raw, 0);
    // Closed only after the child has ended, so end of input cannot be what ended it.
    close(input[1]);
    // A child killed by SIGINT would fail WIFEXITED; the runner has to catch the signal and exit
    // with 0.
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw;
    // The two lines are "before" and the stop message; a third would mean that the program had
    // resumed.
    EXPECT_EQ(linesOf(slurp(work_ / "out")).size(), 2u) << slurp(work_ / "out");
    EXPECT_NE(written().find("written before the stop"), std::string::npos);
}

TEST_F(ConsoleDebugger, EndOfInputLetsTheProgramRunToItsEnd) {
    // Covers no input, a complete command, and a command cut off without its newline.
    for (const std::string& commands :
         {std::string(), std::string("print count\n"), std::string("print count")}) {
        Outcome run = debug("debugger_stopper", commands, "", writtenPath());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(contains(run.out, "End of input: the program runs on to its end.")) << commands;
        EXPECT_TRUE(contains(run.out, "after")) << commands;
        // Being last shows that the program carried on after the end-of-input message.
        EXPECT_EQ(run.out.back(), "after");
    }
}

TEST_F(ConsoleDebugger, PrintShowsGlobalsArrayElementsAndObjects) {
    // The values follow from the stopper module. Its loop leaves boss on the second enemy: 10 * 2
    // = 20, 0.25 * 2 = 0.5, and path element 1 set to 2. Sizes are highest indexes, so scores with
    // size 4 runs from 0 to 4 and names with size 3 has four elements. In scores(count) the index
    // is itself a global, 42, hence the range message.
    struct Case {
        std::string command, shown;
    } cases[] = {
        {"print count", "count = 42"},
        {"p count%", "count% = 42"},
        {"print speed#", "speed# = 1.500000"},
        {"print label$", "label$ = \"Pelkin\""},
        {"print boss", "boss = enemy [20, \"crab\", 0.500000, [0, 2, 0]]"},
        {"print scores(2)", "scores(2) = 7"},
        {"print scores(count)", "print: index 42 is outside dimension 1 of 'scores' (0 to 4)"},
        {"print names(1)", "names(1) = \"Varlo\""},
        {"print names", "names = an array of 4: [\"\", \"Varlo\", \"\", \"\"]"},
        {"print scores(1, 2)", "print: 'scores' has 1 dimension(s), not 2"},
        {"print each enemy", "enemy: 2 live objects"},
        {"print nothing", "print: the program has no global 'nothing'"},
        {"print 3", "print: '3' is not a name"},
        {"frobnicate", "Unknown command 'frobnicate'. Try 'help'."},
    };
    std::string commands;
    for (const Case& c : cases) commands += c.command + "\n";
    // One run answers the whole table, as neither print nor a mistaken command resumes the
    // program; continue then lets it finish.
    Outcome run = debug("debugger_stopper", commands + "continue\n", "", writtenPath());
    EXPECT_EQ(run.status, 0) << run.err;
    for (const Case& c : cases)
        EXPECT_TRUE(contains(run.out, c.shown)) << c.command << " should show " << c.shown;
    // "print each" lists the objects below their count; this is the first enemy, made with i = 1.
    EXPECT_TRUE(contains(run.out, "  enemy [10, \"crab\", 0.250000, [0, 1, 0]]"));
}

TEST_F(ConsoleDebugger, WithoutHooksBreakpointsAndSteppingSaySo) {
    const std::string needsHooks =
        "Breakpoints and stepping need a program compiled with debugger hooks (trevok-basic "
        "--debug); "
        "this one has none.";
    // Asks for a breakpoint twice: the option is refused on standard error before the run, the
    // command on standard output at the prompt.
    Outcome run = debug("debugger_stopper", "step\nbreak main.tb:3\nbacktrace\ncontinue\n",
                        "--break main.tb:3", writtenPath());
    EXPECT_EQ(run.status, 0) << run.err;
    // One refusal is for step and one for break.
    EXPECT_EQ(matching(run.out, "Breakpoints and stepping need .*").size(), 2u);
    EXPECT_EQ(matching(run.out, "#0  __MAIN\\+0x[0-9a-f]+").size(), 1u);
    EXPECT_TRUE(contains(run.out, "after"));
    // The breakpoint given before the run could never be used.
    EXPECT_NE(run.err.find(needsHooks), std::string::npos) << run.err;
}

// A native module without hooks names its place from its own code.
TEST_F(ConsoleDebugger, ANativeProgramStopsWhereItsCodeCalledStop) {
    // The stream is a temporary, closed at the end of the statement, so the source is complete on
    // disk before the compiler reads it.
    std::ofstream(work_ / "main.tb") << "Global count = 3\n"
                                        "Function Twice(n)\n"
                                        "    Stop\n"
                                        "    Return n * 2\n"
                                        "End Function\n"
                                        "DebugLog Str(Twice(count))\n";
    testing::CommandOutcome built =
        run(std::string(TREVOK_BUILD_DIR) + "/bin/trevok-basic --native " +
            (work_ / "main.tb").string());
    ASSERT_EQ(built.status, 0) << built.err;
    // Calls run directly because debug looks up prebuilt modules, while this one was just compiled
    // beside its source.
    testing::CommandOutcome stopped =
        run(std::string(TREVOK_BUILD_DIR) + "/bin/trevok-run " + (work_ / "main.tbn").string(),
            "backtrace\nprint count\nc\n");
    EXPECT_EQ(stopped.status, 0) << stopped.err;
    const std::vector<std::string> out = linesOf(stopped.out);
    // Stop message, one backtrace frame, count, and the program's own 3 * 2 = 6.
    ASSERT_EQ(out.size(), 4u) << stopped.out << stopped.err;
    EXPECT_TRUE(
        std::regex_match(out[0], std::regex("Stopped in Stop, called from \\w+\\+0x[0-9a-f]+")))
        << out[0];
    EXPECT_TRUE(std::regex_match(out[1], std::regex("#0  \\w+\\+0x[0-9a-f]+"))) << out[1];
    EXPECT_EQ(out[2], "count = 3");
    EXPECT_EQ(out[3], "6");
}

TEST_F(ConsoleDebugger, BreakpointInALoopStopsAtEachPassBeforeItsStatement) {
    Outcome run =
        debug("debugger_hooked", "print total\ncontinue\nprint total\ndelete 1\ncontinue\n",
              "--break main.tb:5");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> expected = {
        "Breakpoint 1 at main.tb:5 in main program",
        "total = 0",
        "total 2",
        "Breakpoint 1 at main.tb:5 in main program",
        "total = 2",
        "Deleted breakpoint 1.",
        "total 6",
        "total 12",
        "done",
    };
    EXPECT_EQ(run.out, expected) << run.err;
}

TEST_F(ConsoleDebugger, StepNextFinishAndBacktraceFollowTheSource) {
    const std::string commands =
        "backtrace\ndelete\nnext\nfinish\nfinish\nnext\nnext\nstep\nstep\nbreak "
        "7\nbreak\ncontinue\ncontinue\n";
    // The option says util.tb while the hooks report lib/util.tb, so a breakpoint's file may leave
    // out leading folders.
    Outcome run = debug("debugger_hooked", commands, "--break util.tb:6");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> expected = {
        "Breakpoint 1 at lib/util.tb:6 in twice",
        "#0  twice at lib/util.tb:6",
        "#1  main program at main.tb:5",
        "Deleted every breakpoint.",
        "At lib/util.tb:7 in twice",
        "Returned to main.tb:6 in main program",
        "finish: the main program has no caller to return to.",
        "total 2",
        "At main.tb:5 in main program",  // next: the loop's second pass
        "At main.tb:6 in main program",  // next: over the call
        "total 6",
        "At main.tb:5 in main program",
        "At lib/util.tb:6 in twice",  // step: into the call
        "Breakpoint 2 at lib/util.tb:7",
        "  2  lib/util.tb:7  (hit 0 times)",
        "Breakpoint 2 at lib/util.tb:7 in twice",
        "total 12",
        "done",
    };
    EXPECT_EQ(run.out, expected) << run.err;
}

TEST_F(ConsoleDebugger, BadHookWordsAndBadBreakpointsAreErrors) {
    // The module logs "before", then passes 0x10 as a file name address to the statement hook; the
    // runtime error must come before "after" is logged.
    Outcome run = debug("debugger_badhook", "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, std::vector<std::string>{"before"});
    EXPECT_NE(run.err.find("Illegal memory address"), std::string::npos) << run.err;

    for (const char* option :
         {"--break", "--break main.tb", "--break main.tb:0", "--break :4", "--break main.tb:x"}) {
        EXPECT_EQ(debug("debugger_hooked", "", option).status, 3) << option;
    }
    // Unlike a bad option, a bad command at the prompt only prints a message, and the program can
    // still reach "done". "--break 3" has no file and is resolved to main.tb.
    Outcome prompt =
        debug("debugger_hooked", "break main.tb:zero\ndelete 9\ncontinue\n", "--break 3");
    EXPECT_TRUE(contains(prompt.out, "Breakpoint 1 at main.tb:3 in main program"));
    EXPECT_TRUE(contains(prompt.out, "break: expected FILE:LINE or LINE, not 'main.tb:zero'"));
    EXPECT_TRUE(contains(prompt.out, "delete: no breakpoint 9"));
    EXPECT_TRUE(contains(prompt.out, "done"));
}

TEST_F(ConsoleDebugger, HelpDescribesTheDebugger) {
    Outcome run = debug("debugger_stopper", "help\ncontinue\n", "", writtenPath());
    // The column spacing is part of the comparison, so realigning the help text means changing
    // this line.
    EXPECT_TRUE(
        contains(run.out, "  finish [fin]         run until this function returns to its caller"));
    std::string help =
        std::string(TREVOK_BUILD_DIR) + "/bin/trevok-run --help >" + (work_ / "help").string();
    ASSERT_EQ(std::system(help.c_str()), 0);
    EXPECT_NE(slurp(work_ / "help").find("--break FILE:LINE"), std::string::npos);
}

}  // namespace
}  // namespace trevok
