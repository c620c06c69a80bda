/*
 * Calls system commands by link name inside a small native program and checks both the values they
 * give and the events the debugger heard. The body passed to run stores its results in captured
 * locals, which are checked once run has returned. A body that finishes leaves just the event in
 * kEnded, while a runtime error ends the program and leaves an error event instead. The timer
 * tests use real time where a rough count will do and a manual clock where the count must be
 * exact.
 */
#include "platform/os/Clock.h"
#include "support/CallCommand.h"
#include "support/ClockSwap.h"
#include "support/ManualClock.h"
#include "support/Recorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace trevok {
namespace {

using namespace std::chrono_literals;
using testing::call;
using testing::RecordingDebugger;
using testing::str;
using testing::takeText;
using Events = std::vector<std::string>;

// Runs body as a program with debugChecks clear, as the stand-alone executable
// does, and answers what the debugger heard.
Events run(const std::function<void()>& body) {
    setenv("TREVOK_MESSAGEBOX", "record", 1);
    RecordingDebugger debugger;
    testing::runNative(body, &debugger, "", false);
    return debugger.events();
}

// Compared with the whole event list, so an error or any extra event fails the test as well.
const Events kEnded{"info Program has ended"};

// ---- timers ----------------------------------------------------------------

TEST(Timers, SixtyHertzCountsAboutFifteenTicksOverAQuarterSecond) {
    int32_t ticks = -1;
    EXPECT_EQ(run([&] {
                  uint32_t timer = call("_fcreatetimer", {60});
                  // The first wait uses up the first tick, so the sleep starts close to a tick;
                  // the second returns what gathered meanwhile.
                  call("_fwaittimer", {timer});
                  std::this_thread::sleep_for(250ms);
                  ticks = static_cast<int32_t>(call("_fwaittimer", {timer}));
                  call("_ffreetimer", {timer});
              }),
              kEnded);
    EXPECT_GE(ticks, 10);  // 250 ms at a 16 ms period is 15; loose for a busy machine
    EXPECT_LE(ticks, 20);
}

// A timer thread that wakes late counts every period it missed, at once.
TEST(Timers, ALateWakeCountsEveryMissedPeriod) {
    testing::ManualClock clock;
    // Declared after the clock, so it is destroyed first and the clock outlives its use.
    testing::ClockSwap swap(clock);
    std::vector<int32_t> ticks;
    EXPECT_EQ(run([&] {
                  uint32_t timer = call("_fcreatetimer", {100});  // every 10 ms
                  // Periods end at 10, 20, 30, 40 and 50, which makes 5 ticks and leaves 5 ms
                  // over. Due times stay on multiples of 10: a timer that restarted its period at
                  // each late wake would next be due at 65, 75, 85 and 95, and the last wait would
                  // give 3 instead of 4.
                  clock.advance(55ms);
                  ticks.push_back(static_cast<int32_t>(call("_fwaittimer", {timer})));
                  clock.advance(10ms);  // to 65: the period ending at 60 is due
                  ticks.push_back(static_cast<int32_t>(call("_fwaittimer", {timer})));
                  clock.advance(35ms);  // to 100: 70, 80, 90 and 100
                  ticks.push_back(static_cast<int32_t>(call("_fwaittimer", {timer})));
              }),
              kEnded);
    EXPECT_EQ(ticks, (std::vector<int32_t>{5, 1, 4}));
}

TEST(Timers, FrequencyEdges) {
    int32_t fastTicks = 0;
    // Starts at 1 so that the 0 checked below has to come from the command: a negative frequency
    // gives no timer and raises no error.
    uint32_t negative = 1;
    EXPECT_EQ(run([&] {
                  uint32_t fast = call("_fcreatetimer", {5000});  // ticks every millisecond
                  fastTicks = static_cast<int32_t>(call("_fwaittimer", {fast}));
                  negative = call("_fcreatetimer", {static_cast<uint32_t>(-60)});
              }),
              kEnded);
    EXPECT_GE(fastTicks, 1);
    EXPECT_EQ(negative, 0u);
    // Zero does raise an error, and it is the only event, without the usual end message.
    EXPECT_EQ(run([] { call("_fcreatetimer", {0}); }), Events{"error Integer divide by zero"});
}

// Freeing a timer twice, or freeing handle 0, passes silently; waiting on a freed handle ends the
// program with an error.
TEST(Timers, FreeIgnoresUnknownHandlesAndWaitRefusesThem) {
    EXPECT_EQ(run([] {
                  uint32_t timer = call("_fcreatetimer", {100});
                  call("_ffreetimer", {timer});
                  call("_ffreetimer", {timer});
                  call("_ffreetimer", {0});
              }),
              kEnded);
    EXPECT_EQ(run([] {
                  uint32_t timer = call("_fcreatetimer", {100});
                  call("_ffreetimer", {timer});
                  call("_fwaittimer", {timer});
              }),
              Events{"error Timer does not exist"});
}

// ---- properties and environment --------------------------------------------

TEST(SystemProperty, NamesAreCaseBlindAndFoldersEndInASlash) {
    std::map<std::string, std::string> seen;
    run([&] {
        for (const char* name : {"cpu", "CPU", "os", "Os", "appdir", "AppDir", "windowsdir",
                                 "systemdir", "TEMPDIR", "nonsense", ""})
            seen[name] = takeText(call("_fsystemproperty", {str(name)}));
    });
    EXPECT_EQ(seen["cpu"], "Intel");
    EXPECT_EQ(seen["CPU"], "Intel");
    EXPECT_FALSE(seen["os"].empty());
    EXPECT_EQ(seen["Os"], seen["os"]);
    EXPECT_EQ(seen["AppDir"], seen["appdir"]);
    // The link names the running test executable; parent_path drops the final slash, so it is
    // added back.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(seen["appdir"], self.parent_path().string() + "/");
    for (const char* folder : {"windowsdir", "systemdir", "TEMPDIR"}) {
        // Asserted, not just expected, because back() on an empty string is undefined.
        ASSERT_FALSE(seen[folder].empty()) << folder;
        EXPECT_EQ(seen[folder].back(), '/') << folder;
        EXPECT_TRUE(std::filesystem::is_directory(seen[folder])) << folder;
    }
    EXPECT_EQ(seen["nonsense"], "");
    EXPECT_EQ(seen[""], "");
}

TEST(Environment, SetEnvIsSeenByGetEnvAndUnsetNamesAreEmpty) {
    // Clears a value that may have been inherited. Both strings start as "unset", so an empty
    // result must come from the command.
    unsetenv("TREVOK_TEST_UNSET");
    std::string value = "unset", missing = "unset";
    run([&] {
        call("_fsetenv", {str("TREVOK_TEST_VAR"), str("a b=c")});
        value = takeText(call("_fgetenv", {str("TREVOK_TEST_VAR")}));
        missing = takeText(call("_fgetenv", {str("TREVOK_TEST_UNSET")}));
        call("_fsetenv", {str(""), str("ignored")});  // no such variable name
    });
    EXPECT_EQ(value, "a b=c");
    // Read through the C library to show that the command changes the real process environment,
    // not a table of its own.
    EXPECT_EQ(std::getenv("TREVOK_TEST_VAR"), std::string("a b=c"));
    EXPECT_EQ(missing, "");
}

// ---- ExecFile ---------------------------------------------------------------

std::string slurpText(const std::filesystem::path& path) {
    // A missing file gives an empty text, so a tool that never ran fails the comparison instead of
    // throwing.
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

TEST(ExecFile, StartsTheQuotedProgramWithTrimmedParameters) {
    namespace fs = std::filesystem;
    // The space in the folder name makes the quotes in the command necessary; the process id keeps
    // parallel runs apart.
    fs::path folder = fs::temp_directory_path() / ("trevok exec " + std::to_string(getpid()));
    fs::create_directories(folder);
    fs::path tool = folder / "tool.sh";
    fs::path out = folder / "out.txt";
    // The script prints each argument followed by "|", so a stray empty argument would show as an
    // extra bar. It writes to a .tmp file and renames it, so out.txt appears only when complete
    // and the polling below cannot read half of it.
    std::ofstream(tool) << "#!/bin/sh\nprintf '%s|' \"$@\" > \"" << out.string() << ".tmp\"\n"
                        << "mv \"" << out.string() << ".tmp\" \"" << out.string() << "\"\n";
    fs::permissions(tool, fs::perms::owner_all);

    std::string command = "  \"" + tool.string() + "\"   one two  ";
    EXPECT_EQ(run([&] { call("_fexecfile", {str(command)}); }), kEnded);
    // The tool is a process of its own and may still be running when run returns, so this waits up
    // to 500 times 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(slurpText(out), "one|two|");

    // A Windows name, as file commands take it.
    fs::remove(out);
    // The backslash and the upper-case name must still find tool.sh. The old output was removed
    // first, or the wait would end at once on the earlier result.
    EXPECT_EQ(run([&] { call("_fexecfile", {str("\"" + folder.string() + "\\TOOL.SH\" three")}); }),
              kEnded);
    for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(slurpText(out), "three|");

    // Nothing to open is no error; the program goes on.
    EXPECT_EQ(run([&] {
                  call("_fexecfile", {str("")});
                  call("_fexecfile", {str((folder / "missing").string())});
              }),
              kEnded);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace trevok
