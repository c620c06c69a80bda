// Compiled code is untrusted: whatever it forges or overwrites, the run ends
// with a runtime error, the host process survives, and a file the program
// wrote before is all on disk.
#include "ModuleFixture.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace trevok {
namespace {

namespace fs = std::filesystem;

using testing::slurp;

// What the module writes before its attack (kLines lines).
std::string expectedFile() {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "line of text number " + std::to_string(i) + "\r\n";
    return text;
}

TEST(GuestCorruption, EveryAttackEndsInARuntimeErrorAndKeepsTheFile) {
    constexpr const char* kNoString = "String does not exist";
    constexpr const char* kNoObject = "Object does not exist";
    constexpr const char* kBadAddress = "Illegal memory address";
    const std::pair<int, const char*> cases[] = {
        {1, kNoString},         // forged string value
        {2, kNoString},         // released twice
        {3, kNoString},         // used after release
        {4, kNoString},         // variable holding a forged value, loaded
        {5, kNoString},         // ... stored over
        {6, kBadAddress},       // variable outside guest memory
        {7, kBadAddress},       // variable crossing the arena's end
        {8, kBadAddress},       // constant text outside guest memory
        {9, kBadAddress},       // variable inside the runtime's stubs
        {10, kNoObject},        // zero-filled buffer as an object
        {11, kNoObject},        // a string value as an object
        {12, kBadAddress},      // next link overwritten
        {13, kBadAddress},      // previous link pointing outside
        {14, kBadAddress},      // a list looping without its head
        {15, kBadAddress},      // a type's list head overwritten
        {16, kNoString},        // string field forged
        {17, kNoObject},        // object field forged
        {18, kNoObject},        // object variable forged
        {19, kNoObject},        // moving an object into another type's list
        {20, kBadAddress},      // field count beyond guest memory
        {21, "Out of memory"},  // dimensions beyond any memory
        {22, kBadAddress},      // dimension count beyond guest memory
        {23, kBadAddress},      // no dimensions
        {24, kBadAddress},      // storage pointer forged
        {25, kNoString},        // string element forged
        {26, kBadAddress},      // fixed-size array freed twice
        {27, kBadAddress},      // data text outside guest memory
        {28, kBadAddress},      // data entry crossing the arena's end
        {29, kBadAddress},      // array descriptor crossing the arena's end
    };
    testing::ScratchDirectory work{"trevok-guest-corruption"};
    const std::string runner = std::string(TREVOK_BUILD_DIR) + "/bin/trevok-run";
    const std::string expected = expectedFile();
    for (const auto& [which, text] : cases) {
        const fs::path file = work.path() / ("written" + std::to_string(which));
        const fs::path err = work.path() / "err";
        const std::string line = runner + " " + testing::modulePath("cpu_hostile") + " " +
                                 std::to_string(which) + " " + file.string() + " >/dev/null 2>" +
                                 err.string();
        const int raw = std::system(line.c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << "case " << which << ": the runner died";
        EXPECT_EQ(WEXITSTATUS(raw), 1) << "case " << which;
        // The error's first line; where it happened follows on others.
        const std::string report = slurp(err);
        EXPECT_EQ(report.substr(0, report.find('\n')), text) << "case " << which;
        EXPECT_TRUE(slurp(file) == expected) << "case " << which << ": the file is not complete";
    }
}

}  // namespace
}  // namespace trevok
