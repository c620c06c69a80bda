// Calls commands through the registry the way compiled code does, inside a
// launched program, with real files in a scratch directory.
#pragma once

#include "support/CallCommand.h"
#include "support/Recorder.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace trevok::testing {

inline std::vector<uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Each test runs in a scratch directory of its own, which is also the
// current directory while it runs.
class IoTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
    }
    void TearDown() override { std::filesystem::current_path(saved_); }

    // Runs the body as a program with debugChecks as given; answers the
    // debugger's record.
    std::vector<std::string> run(std::function<void()> body, bool debugChecks = true) {
        return runProgram(std::move(body), debugChecks);
    }

    ScratchDirectory dir_{"trevok-io"};
    std::filesystem::path saved_;
};

}  // namespace trevok::testing
