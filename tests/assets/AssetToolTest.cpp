// The asset tool on sources with a mistake in them: it stops with the file,
// the line and what is wrong, instead of writing a broken game file.

#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The status stays -1 when the pipe cannot be opened or the tool does not exit normally, so
// neither passes for the 0 or 1 the tests expect.
struct ToolRun {
    int status = -1;
    std::string output;
};

ToolRun runTool(const fs::path& source, const fs::path& output) {
    // The quotes keep paths with spaces whole for the shell. popen reads standard output only, so
    // 2>&1 is needed to catch messages written to standard error.
    const std::string command = "'" +
                                (fs::path(TREVOK_BUILD_DIR) / "bin" / "trevok-assets").string() +
                                "' '" + source.string() + "' '" + output.string() + "' 2>&1";
    ToolRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), int(buffer.size()), pipe)) run.output += buffer.data();
    const int status = ::pclose(pipe);
    // pclose answers a wait status, not the exit code itself, so the code has to be unpacked
    // before it can be compared with 0 or 1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Changes the first occurrence only. It returns void because ASSERT_NE needs that; a text that is
// not found marks the test as failed, but the caller still goes on. The file is read whole before
// the output stream truncates it.
void replaceOnce(const fs::path& path, const std::string& from, const std::string& to) {
    std::string text = readText(path);
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " not in " << path;
    text.replace(at, from.size(), to);
    std::ofstream(path) << text;
}

// The output folder inside the scratch directory does not exist beforehand, so the tool has to
// create it and its subfolders.
TEST(AssetTool, BuildsTheShippedSourcesIntoAFreshFolder) {
    trevok::testing::ScratchDirectory scratch("assets");
    const auto run = runTool(fs::path(TREVOK_SOURCE_DIR) / "game" / "assets", scratch / "out");
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* file : {"gfx/title_screen.png", "gfx/background.png", "sfx/overworld.mid",
                             "sfx/player_jump.wav", "data/level04.dat", "data/enemy04.dat"})
        EXPECT_TRUE(fs::exists(scratch / "out" / file)) << file;
}

TEST(AssetTool, NamesTheFileAndLineOfAMistake) {
    struct Case {
        const char* file;
        const char* from;
        const char* to;
        const char* expected;
    };
    // Each case makes one edit that should trip one check. The first shortens a 16-character row
    // to 15; the second swaps its last dot for '@', so the width stays right and the palette check
    // is reached. The last edits the legend, yet the message names level01.map, where the changed
    // cell matters.
    const Case cases[] = {
        {"gfx/skreel.sheet", "..kNNkkNNkkNNk..", "..kNNkkNNkkNNk.",
         "skreel.sheet:40: grid row must be 16 characters wide"},
        {"gfx/skreel.sheet", "..kNNkkNNkkNNk..", "..kNNkkNNkkNNk.@", "'@' is not in the palette"},
        {"gfx/skreel.sheet", "cells 3", "cells 4", "skreel.sheet: cell 3 is missing"},
        {"gfx/scenes.txt", "colour=hill_far rim", "colour=hil_far rim",
         "scenes.txt:10: no colour named 'hil_far'"},
        {"sfx/player_jump.sfx", "length=0.16", "lenght=0.16",
         "player_jump.sfx:3: unknown setting 'lenght'"},
        {"sfx/overworld.notes", "| r-1 |", "| r-2 |",
         "overworld.notes:28: a bar of melody holds 192 ticks, not 384"},
        {"data/level01.map", "\n..a.....", "\n..a....@",
         "level01.map:19: '@' is not in the legend"},
        {"data/level02.map", "\nend", "\n....\nend", "level02.map: a level has 15 rows"},
        {"data/legend.txt", "=       1 ", "=       0 ",
         "level01.map:19: an enemy must stand on a solid cell at column 33"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " -> " + c.expected);
        // A fresh copy for each case keeps one case's mistake from showing up in the next, and
        // leaves the real sources untouched.
        trevok::testing::ScratchDirectory scratch("assets");
        fs::copy(fs::path(TREVOK_SOURCE_DIR) / "game" / "assets", scratch / "src",
                 fs::copy_options::recursive);
        replaceOnce(scratch / "src" / c.file, c.from, c.to);
        const auto run = runTool(scratch / "src", scratch / "out");
        // Exactly 1 is required: a shell that cannot find the tool exits with 127, which must not
        // count as a reported mistake.
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
    }
}

}  // namespace

namespace {

// Installing puts the runtime's tools and the game's folders in a prefix,
// the game beside its files so their relative paths resolve.
TEST(Install, PutsToolsAndTheGameInAPrefix) {
    trevok::testing::ScratchDirectory scratch("install");
    // Installs from the existing build directory. The output is discarded, so a failure shows only
    // through the status checked next.
    const std::string command = std::string("'") + TREVOK_CMAKE_COMMAND + "' --install '" +
                                TREVOK_BUILD_DIR + "' --prefix '" + scratch.path().string() +
                                "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* file :
         {"bin/trevok", "bin/trevok-run", "bin/trevok-module", "lib/libtrevok.so",
          "include/trevok/runtime.h", "include/trevok/module.h", "include/trevok/commands.h",
          "lib/pelkin-varlo/gfx/title_screen.png", "lib/pelkin-varlo/sfx/overworld.mid",
          "lib/pelkin-varlo/data/level01.dat"})
        EXPECT_TRUE(fs::exists(scratch / file)) << file;
#ifdef TREVOK_GAME_BOUND
    // With the game module in the build, its executable and launcher come along.
    EXPECT_TRUE(fs::exists(scratch / "lib/pelkin-varlo/pelkin-varlo"));
    // The launcher sits in bin, apart from the executable, which stays beside the game's folders.
    EXPECT_TRUE(fs::exists(scratch / "bin/pelkin-varlo"));
#endif
}

}  // namespace
