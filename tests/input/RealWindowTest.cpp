// Keys and mouse motion made with xdotool in a real X window (Xvfb) reach a
// running module as the runtime's key numbers, characters and positions.
#include <gtest/gtest.h>

#include "support/ScratchDirectory.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using trevok::testing::onPath;
using Lines = std::vector<std::string>;

Lines readLines(const fs::path& path) {
    std::ifstream file(path);
    Lines result;
    for (std::string line; std::getline(file, line);) result.push_back(line);
    return result;
}

Lines withPrefix(const Lines& all, const std::string& prefix) {
    Lines result;
    for (const std::string& line : all)
        if (line.rfind(prefix, 0) == 0) result.push_back(line);
    return result;
}

class RealWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!onPath("xvfb-run") || !onPath("xdotool")) GTEST_SKIP() << "needs xvfb-run and xdotool";
    }

    // Runs the test module `module` under a fresh X server, drives the window
    // titled `title` with the xdotool script `actions`, and answers the
    // module's log. The run must end by itself.
    Lines drive(const std::string& title, const std::string& module, const std::string& actions) {
        const std::string source = std::string(TREVOK_SOURCE_DIR) + "/tests/input/";
        const std::string build = TREVOK_BUILD_DIR;
        const fs::path log =
            fs::temp_directory_path() / ("trevok-" + module + "-" + std::to_string(getpid()));
        // Servers started at the same moment would race for the lowest free
        // display number; each process starts looking somewhere else.
        const std::string firstDisplay = std::to_string(100 + getpid() % 800);
        const std::string command = "xvfb-run -a -n " + firstDisplay +
                                    " -s '-screen 0 800x600x24' sh " + source + "drive_window.sh " +
                                    title + " " + build + "/bin/trevok-run " + build +
                                    "/tests/modules/" + module + ".tbm " + log.string() + " " +
                                    source + "xdotool/" + actions;
        const int status = std::system(command.c_str());
        Lines logged = readLines(log);
        Lines errors = readLines(log.string() + ".err");
        fs::remove(log);
        fs::remove(log.string() + ".err");
        std::string transcript;
        for (const std::string& line : logged) transcript += line + " | ";
        for (const std::string& line : errors) transcript += "err: " + line + " | ";
        EXPECT_EQ(status, 0) << transcript;
        return logged;
    }
};

TEST_F(RealWindow, TypedKeysArriveAsKeyNumbersAndCharacters) {
    const Lines logged = drive("keylog", "input_keylog", "keys.sh");
    const Lines hits = {"hit 30",  "hit 42",  "hit 30",  "hit 59", "hit 205", "hit 203",
                        "hit 200", "hit 208", "hit 156", "hit 57", "hit 28",  "hit 1"};
    EXPECT_EQ(withPrefix(logged, "hit "), hits);
    const Lines characters = {"char 97", "char 65", "char 30", "char 31", "char 28",
                              "char 29", "char 13", "char 32", "char 13", "char 27"};
    EXPECT_EQ(withPrefix(logged, "char "), characters);
    const Lines held = withPrefix(logged, "down ");
    EXPECT_NE(std::find(held.begin(), held.end(), "down 205"), held.end())
        << "a held key is seen down";
    EXPECT_NE(std::find(held.begin(), held.end(), "down 42"), held.end());
}

// True when `expected` appears within `all` in order, other lines between.
bool inOrder(const Lines& all, const Lines& expected) {
    auto next = all.begin();
    for (const std::string& line : expected) {
        next = std::find(next, all.end(), line);
        if (next == all.end()) return false;
        ++next;
    }
    return true;
}

// Full screen holds the mouse: it moves by relative steps from where it
// started (0, 0 after acquiring) and stays on the 640 x 480 display. The X
// server may deliver one step as several motions (one axis first), so the
// module can see positions in between.
TEST_F(RealWindow, FullScreenMouseMovesRelativelyAndStaysOnTheDisplay) {
    const Lines logged = withPrefix(drive("mouselog", "input_mouselog", "mouse.sh"), "pos ");
    const Lines positions = {"pos 0 0", "pos 30 20", "pos 0 20", "pos 5 479"};
    EXPECT_TRUE(inOrder(logged, positions)) << ::testing::PrintToString(logged);
    for (const std::string& line : logged) {
        int x = -1, y = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "pos %d %d", &x, &y), 2) << line;
        EXPECT_TRUE(x >= 0 && x < 640 && y >= 0 && y < 480) << line;
    }
}

}  // namespace
