// Whatever a command throws ends the program as a runtime error at the run
// frame; nothing foreign leaves runProgram.
#include "ModuleFixture.h"
#include "support/Recorder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace trevok {
namespace {

using testing::LinkedModule;
using testing::RecordingDebugger;

// The address space this process has mapped, in bytes.
rlim_t mappedBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0)
            return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
    }
    return 0;
}

// A program doubling a string under a memory limit: the allocation that
// fails ends it with "Out of memory" instead of aborting the process. The
// limit is set in a child, so this process keeps its own.
TEST(ErrorBoundary, RunningOutOfMemoryEndsTheProgramWithOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' operator new reports a refused allocation and aborts
    // instead of throwing bad_alloc, whatever their options say.
    GTEST_SKIP() << "allocation failure cannot be seen under a sanitizer";
#endif
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LinkedModule module("cpu_greedy");
        const rlim_t limit = mappedBytes() + (rlim_t{2} << 30);
        rlimit cap{limit, limit};
        if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(2);
        RecordingDebugger debugger;
        module.run(debugger);
        for (const std::string& event : debugger.events())
            std::fprintf(stderr, "heard: %s\n", event.c_str());
        _exit(debugger.events() == std::vector<std::string>{"error Out of memory"} ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace trevok
