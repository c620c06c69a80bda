// The trevok-basic executable: outputs, exit statuses, nothing written on error.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string output;  // standard output and error together
};

Result runCommand(const std::string& command) {
    Result result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

class BasicTool : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("trevok-basic-tool-" + std::to_string(getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string write(const std::string& name, const std::string& text) {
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
    EXPECT_NE(result.output.find("broken.tb:2:10: error: unknown name b\nDebugLog b\n         ^\n"),
              std::string::npos)
        << result.output;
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
    Result run = runCommand(tool() + " " + source + " --run one two");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("args: one two"), std::string::npos) << run.output;
}

TEST_F(BasicTool, RunPassesOnARuntimeErrorAndCheckWritesNothing) {
    std::string source = write("fail.tb", "Local z% = 0\nDebugLog 1 / z\n");
    Result run = runCommand(tool() + " " + source + " --run");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("Integer divide by zero"), std::string::npos) << run.output;
    Result check = runCommand(tool() + " --check " + source);
    EXPECT_EQ(check.status, 0);
    EXPECT_FALSE(fs::exists(folder_ / "fail.tbm"));
    Result c = runCommand(tool() + " --check --emit-c - " + source);
    EXPECT_NE(c.output.find("TR_INT("), std::string::npos);
}

TEST_F(BasicTool, UsageAndHelp) {
    EXPECT_EQ(runCommand(tool() + " --help").status, 0);
    EXPECT_EQ(runCommand(tool()).status, 3);
    EXPECT_EQ(runCommand(tool() + " --bogus x.tb").status, 3);
    Result missing = runCommand(tool() + " " + (folder_ / "none.tb").string());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("cannot read the file none.tb"), std::string::npos)
        << missing.output;
}

}  // namespace
