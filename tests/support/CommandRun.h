// Running a command line as the shell would, with what it writes caught in
// files of a scratch directory.
#pragma once

#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <optional>
#include <string>

namespace trevok::testing {

struct CommandOutcome {
    int status = -1;  // the exit status; -1 when the command did not exit
    std::string out, err;
};

// Runs `line` (every part a path or word of ours: no quoting needed) with its
// standard output and error caught in `work`; with `input`, that is its
// standard input.
inline CommandOutcome runCommand(const std::string& line, const std::filesystem::path& work,
                                 const std::optional<std::string>& input = std::nullopt) {
    std::string redirected = line;
    if (input) {
        std::ofstream(work / "in", std::ios::binary) << *input;
        redirected += " <" + (work / "in").string();
    }
    redirected += " >" + (work / "out").string() + " 2>" + (work / "err").string();
    const int raw = std::system(redirected.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(work / "out"), slurp(work / "err")};
}

// A test that runs command lines in a scratch directory of its own.
class CommandTest : public ::testing::Test {
protected:
    explicit CommandTest(const std::string& scratchPrefix) : work_(scratchPrefix) {}

    CommandOutcome run(const std::string& line,
                       const std::optional<std::string>& input = std::nullopt) {
        return runCommand(line, work_.path(), input);
    }

    ScratchDirectory work_;
};

}  // namespace trevok::testing
