// The trevok-basic executable: outputs, exit statuses, nothing written on error.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

// Drives the compiler and the runner as child processes, checking what a user would see. A test
// writes a small source into the fixture's folder, runs a command line through `runCommand`, then
// looks at the exit status, the captured text and the files left behind. The folder is made before
// a test and removed after it, so one test's modules can't satisfy another's existence checks. The
// SIGTERM test spawns its child directly, because it needs the process id while the program is
// still running.
extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Result {
    // Real exit statuses are 0 to 255, so -1 can't be mistaken for one; it stands when the pipe
    // never opened or the command didn't exit normally.
    int status = -1;
    std::string output;  // standard output and error together
};

Result runCommand(const std::string& command) {
    Result result;
    // `popen` hands over standard output only; the redirection adds standard error, so diagnostics
    // can be searched too.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    // Called only after the read loop has reached end of file, so the child can't block on a full
    // pipe while this waits for it.
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

class BasicTool : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        folder_ = fs::temp_directory_path() / ("trevok-basic-tool-" + std::to_string(getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string write(const std::string& name, const std::string& text) {
        // The temporary stream is destroyed at the end of this statement, so the text is on disk
        // before a command opens the file.
        std::ofstream(folder_ / name) << text;
        return (folder_ / name).string();
    }
    std::string tool() const { return std::string(TREVOK_BUILD_DIR) + "/bin/trevok-basic"; }
    fs::path folder_;
};

TEST_F(BasicTool, WritesTheModuleBesideTheSource) {
    std::string source = write("hello.tb", "DebugLog \"hello\"\n");
    Result result = runCommand(tool() + " " + source);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(fs::exists(folder_ / "hello.tbm"));
    Result run = runCommand(std::string(TREVOK_BUILD_DIR) + "/bin/trevok-run " +
                            (folder_ / "hello.tbm").string());
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("hello\n"), std::string::npos) << run.output;
}

TEST_F(BasicTool, ErrorsWriteNothingAndExitWithOne) {
    std::string source = write("broken.tb", "Local a% = 1\nDebugLog b\n");
    Result result = runCommand(tool() + " " + source + " -o " + (folder_ / "broken").string());
    EXPECT_EQ(result.status, 1);
    // Columns count from 1: `DebugLog` and the space fill columns 1 to 9, so `b` is at 10 and the
    // caret line has nine spaces.
    EXPECT_NE(result.output.find("broken.tb:2:10: error: unknown name b\nDebugLog b\n         ^\n"),
              std::string::npos)
        << result.output;
    // Both names are checked, so neither an executable nor a module may be left by the failed
    // compile.
    EXPECT_FALSE(fs::exists(folder_ / "broken"));
    EXPECT_FALSE(fs::exists(folder_ / "broken.tbm"));
    Result json = runCommand(tool() + " --diagnostics json --check " + source);
    EXPECT_EQ(json.status, 1);
    EXPECT_NE(json.output.find("\"line\":2,\"column\":10"), std::string::npos) << json.output;
}

TEST_F(BasicTool, BindsAnExecutableAndRunsWithArguments) {
    std::string source = write("args.tb", "DebugLog \"args: \" + CommandLine()\n");
    Result bound = runCommand(tool() + " " + source + " -o " + (folder_ / "args").string());
    EXPECT_EQ(bound.status, 0) << bound.output;
    EXPECT_TRUE(fs::exists(folder_ / "args"));
    // What follows `--run` goes to the program, whose `CommandLine()` returns it as the one string
    // "one two".
    Result run = runCommand(tool() + " " + source + " --run one two");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("args: one two"), std::string::npos) << run.output;
}

TEST_F(BasicTool, RunPassesOnARuntimeErrorAndCheckWritesNothing) {
    std::string source = write("fail.tb", "Local z% = 0\nDebugLog 1 / z\n");
    Result run = runCommand(tool() + " " + source + " --run");
    // A compile error also exits with 1, so the message below is what shows that the program
    // really ran.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("Integer divide by zero"), std::string::npos) << run.output;
    // The same source passes the check because the zero sits in a variable and the division fails
    // only at run time.
    Result check = runCommand(tool() + " --check " + source);
    EXPECT_EQ(check.status, 0);
    EXPECT_FALSE(fs::exists(folder_ / "fail.tbm"));
    Result c = runCommand(tool() + " --check --emit-c - " + source);
    EXPECT_NE(c.output.find("TR_INT("), std::string::npos);
}

TEST_F(BasicTool, NativeModuleAndBoundExecutableRunAndAnotherAbiIsRefused) {
    std::string source = write("hello.tb", "DebugLog \"hello \" + (3 * 7)\n");
    const std::string run = std::string(TREVOK_BUILD_DIR) + "/bin/trevok-run ";
    Result made = runCommand(tool() + " --native " + source);
    // Asserted, not expected: the later steps need this module on disk.
    ASSERT_EQ(made.status, 0) << made.output;
    ASSERT_TRUE(fs::exists(folder_ / "hello.tbn"));
    Result ran = runCommand(run + (folder_ / "hello.tbn").string());
    EXPECT_EQ(ran.status, 0) << ran.output;
    EXPECT_NE(ran.output.find("hello 21\n"), std::string::npos) << ran.output;

    Result bound =
        runCommand(tool() + " --native " + source + " -o " + (folder_ / "hello").string());
    ASSERT_EQ(bound.status, 0) << bound.output;
    Result boundRan = runCommand(run + (folder_ / "hello").string());
    EXPECT_EQ(boundRan.status, 0) << boundRan.output;
    EXPECT_NE(boundRan.output.find("hello 21\n"), std::string::npos) << boundRan.output;

    // The same file stamped for another runtime is refused before it runs.
    std::ifstream in(folder_ / "hello.tbn", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t stamp = bytes.find("trevok native ABI ");
    ASSERT_NE(stamp, std::string::npos);
    // The searched text is 18 characters long, so this overwrites the first character after it and
    // leaves the file's length unchanged.
    bytes[stamp + 18] = '9';
    std::ofstream(folder_ / "other.tbn", std::ios::binary) << bytes;
    Result refused = runCommand(run + (folder_ / "other.tbn").string());
    EXPECT_EQ(refused.status, 2) << refused.output;
    EXPECT_NE(refused.output.find("was built for another runtime"), std::string::npos)
        << refused.output;
    EXPECT_EQ(refused.output.find("hello 21"), std::string::npos) << refused.output;
}

// A native loop that calls no command still ends when the process is asked
// to (it polls on its back-edges), and what the program wrote is flushed.
TEST_F(BasicTool, NativeLoopThatCallsNothingEndsOnSigtermWithItsFileWritten) {
    // `out` is never closed by the program, so its lines reach the disk complete only if ending
    // the process flushes them. The `ready` file is created after the last line is written and
    // marks the start of the loop, where `n` cycles through 0 to 999 and the condition never turns
    // false.
    std::string source = write("spin.tb",
                               "Local folder$ = CommandLine()\n"
                               "Local out% = WriteFile(folder + \"/out.txt\")\n"
                               "For i = 1 To 1000\n    WriteLine out, \"line \" + i\nNext\n"
                               "CloseFile WriteFile(folder + \"/ready\")\n"
                               "Local n% = 0\nWhile n >= 0\n    n = (n + 1) Mod 1000\nWend\n");
    Result made = runCommand(tool() + " --native " + source);
    ASSERT_EQ(made.status, 0) << made.output;
    std::string run = std::string(TREVOK_BUILD_DIR) + "/bin/trevok-run";
    std::string module = (folder_ / "spin.tbn").string(), folder = folder_.string();
    char* argv[] = {run.data(), module.data(), folder.data(), nullptr};
    pid_t pid = 0;
    // With no shell between, `pid` is the runner itself and the signal goes straight to it.
    // `posix_spawn` returns the error number, so 0 means success.
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ), 0);
    // Waits up to 600 × 50 ms, or 30 seconds, for the marker.
    for (int i = 0; i < 600 && !fs::exists(folder_ / "ready"); ++i) usleep(50 * 1000);
    ASSERT_TRUE(fs::exists(folder_ / "ready"));
    usleep(100 * 1000);  // well inside the loop
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Holds only if the process exited by itself; SIGTERM's default action would show up as death
    // by signal.
    EXPECT_TRUE(WIFEXITED(status)) << status;
    std::ifstream out(folder_ / "out.txt");
    std::string line, last;
    int lines = 0;
    while (std::getline(out, line)) {
        ++lines;
        last = line;
    }
    EXPECT_EQ(lines, 1000);
    // `getline` removes just the `\n`, so the `\r` of the line ending `WriteLine` produced is
    // still there.
    EXPECT_EQ(last, "line 1000\r");
}

TEST_F(BasicTool, UsageAndHelp) {
    EXPECT_EQ(runCommand(tool() + " --help").status, 0);
    // Usage mistakes exit with 3, apart from the 1 that an unreadable or faulty source gives.
    EXPECT_EQ(runCommand(tool()).status, 3);
    EXPECT_EQ(runCommand(tool() + " --bogus x.tb").status, 3);
    Result missing = runCommand(tool() + " " + (folder_ / "none.tb").string());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("cannot read the file none.tb"), std::string::npos)
        << missing.output;
}

}  // namespace
