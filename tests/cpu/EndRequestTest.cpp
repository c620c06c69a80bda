// Ending a program from outside: SIGINT, SIGTERM and SIGHUP stop even a
// program that never calls a command, and every way the process ends leaves
// the file the program was writing complete on disk.
#include "ModuleFixture.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace trevok {
namespace {

namespace fs = std::filesystem;

using testing::slurp;

std::string tool(const std::string& name) { return std::string(TREVOK_BUILD_DIR) + "/bin/" + name; }

std::string expectedFile() {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "line of text number " + std::to_string(i) + "\r\n";
    return text;
}

class EndRequests : public ::testing::Test {
protected:
    // Starts a program (argv), waits until it says it runs away, sends the
    // signals a moment apart, and answers its wait status (-1: it had to be
    // killed after 20 s).
    int runAndSignal(const std::vector<std::string>& argv, const std::vector<int>& signals) {
        // A file of this run's own: an earlier run's words must not count.
        const fs::path out = work_.path() / ("out" + std::to_string(++runs_));
        pid_t child = fork();
        if (child == 0) {
            if (!freopen(out.c_str(), "w", stdout)) _exit(126);
            std::vector<char*> args;
            for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        if (child < 0) return -2;
        for (int i = 0; i < 20000 && slurp(out).find("running away") == std::string::npos; ++i)
            usleep(1000);
        for (int signal : signals) {
            kill(child, signal);
            usleep(2000);
        }
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                return -1;
            }
            usleep(2000);
        }
        return status;
    }

    fs::path file(const std::string& name) const { return work_.path() / name; }

    testing::ScratchDirectory work_{"trevok-end-requests"};
    int runs_ = 0;
};

TEST_F(EndRequests, EachEndSignalStopsARunawayProgramAndTheFileIsComplete) {
    const std::string expected = expectedFile();
    struct Case {
        const char* how;  // "loop" or "zeros"
        int signal;
    } cases[] = {{"loop", SIGINT}, {"loop", SIGTERM}, {"loop", SIGHUP}, {"zeros", SIGTERM}};
    for (const Case& c : cases) {
        const fs::path written = file(std::string(c.how) + std::to_string(c.signal));
        int status = runAndSignal(
            {tool("trevok-run"), testing::modulePath("cpu_spinner"), c.how, written.string()},
            {c.signal});
        ASSERT_NE(status, -1) << c.how << " " << c.signal << ": the program did not end";
        ASSERT_TRUE(WIFEXITED(status)) << c.how << " " << c.signal;
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.how << " " << c.signal;
        EXPECT_TRUE(slurp(written) == expected)
            << c.how << " " << c.signal << ": the file is not complete";
    }
}

// Two signals in quick succession: the second may cut the closing short,
// but it flushes what the program wrote before the process goes.
TEST_F(EndRequests, ASecondSignalStillLeavesTheFileComplete) {
    const fs::path written = file("twice");
    int status = runAndSignal(
        {tool("trevok-run"), testing::modulePath("cpu_spinner"), "loop", written.string()},
        {SIGINT, SIGINT});
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 130) << WEXITSTATUS(status);
    EXPECT_TRUE(slurp(written) == expectedFile());
}

TEST_F(EndRequests, TheBoundExecutableEndsOnSigtermToo) {
    const fs::path exe = file("spinner");
    const std::string bind = tool("trevok-module") + " bind " + tool("trevok") + " " +
                             testing::modulePath("cpu_spinner") + " -o " + exe.string();
    ASSERT_EQ(std::system(bind.c_str()), 0);
    const fs::path written = file("bound");
    // The stand-alone runtime logs nowhere: wait for the file instead.
    pid_t child = fork();
    if (child == 0) {
        execl(exe.c_str(), exe.c_str(), "loop", written.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    for (int i = 0; i < 20000 && !fs::exists(written); ++i) usleep(1000);
    usleep(300000);  // the lines are written well within this
    kill(child, SIGTERM);
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 10000 && !ended; ++i) {
        ended = waitpid(child, &status, WNOHANG) == child;
        if (!ended) usleep(2000);
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the bound executable did not end";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(slurp(written) == expectedFile());
}

}  // namespace
}  // namespace trevok
