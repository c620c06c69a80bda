// The example programs run as a reader would run them, headless: the
// windowed ones for a few frames of replayed input, ended by Escape.
#include "support/CommandRun.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace trevok {
namespace {

namespace fs = std::filesystem;
using testing::slurp;

using Outcome = testing::CommandOutcome;

class Examples : public testing::CommandTest {
protected:
    Examples() : CommandTest("trevok-examples") {}

    Outcome run(const std::string& arguments) {
        // The base class must be named: this method hides the inherited one, and a plain call
        // would call itself.
        return CommandTest::run(std::string(TREVOK_BUILD_DIR) + "/bin/trevok-run " + arguments);
    }

    // The BASIC program of that name, or its C twin.
    static std::string example(const std::string& name, bool inC = false) {
        return std::string(TREVOK_BUILD_DIR) +
               (inC ? "/examples/c/example_c_" : "/examples/example_") + name + ".tbm";
    }

    // The hashes of the frames listed, by frame number.
    static std::map<int, std::string> frameHashes(const std::string& out) {
        std::map<int, std::string> hashes;
        std::istringstream lines(out);
        std::string word, hash;
        int frame = 0;
        // Takes three words at a time, such as "frame 30" and a hash, and stops at the first group
        // whose second word is not a number. Line ends count as plain space.
        while (lines >> word >> frame >> hash)
            if (word == "frame") hashes[frame] = hash;
        return hashes;
    }
};

TEST_F(Examples, WindowedExamplesAnimateFollowTheInputAndEndOnEscape) {
    fs::path script = work_ / "input.rpl";
    // The stream is a temporary, closed at the end of this statement, so the script is complete on
    // disk before a program reads it.
    std::ofstream(script) << "trevok-replay 1\n"
                             "mouse-move 60 40 at frame 2\n"
                             "hold right from frame 3 to 20; press space at frame 5\n"
                             "press escape at frame 40\n";
    for (const char* name : {"sprite", "input", "text"}) {
        // Indexed by inC: 0 holds the BASIC program's frames and 1 the C twin's.
        std::map<int, std::string> hashes[2];
        for (bool inC : {false, true}) {
            SCOPED_TRACE(std::string(name) + (inC ? " in C" : " in BASIC"));
            // All three hashed frames come before the Escape at frame 40. The limit of 200 ends a
            // program that ignores the key, and the check on "replayed 4" then tells the two
            // endings apart.
            Outcome outcome = run("--replay " + script.string() +
                                  " --frames 200 --frame-hashes 2,30,39 " + example(name, inC));
            EXPECT_EQ(outcome.status, 0) << outcome.err;
            hashes[inC] = frameHashes(outcome.out);
            // Fatal, because indexing the map below would quietly add an empty hash for a missing
            // frame.
            ASSERT_EQ(hashes[inC].size(), 3u) << outcome.out;
            // Between these frames the script holds the right key and presses space, so a program
            // deaf to input and without animation would show the same picture twice.
            EXPECT_NE(hashes[inC][2], hashes[inC][30]);  // something moved
            EXPECT_NE(outcome.err.find("replayed 4"), std::string::npos) << "ended by Escape\n"
                                                                         << outcome.err;
        }
        EXPECT_EQ(hashes[0], hashes[1])
            << name << ": the BASIC program and its C twin present the same frames";
    }
}

TEST_F(Examples, SoundAndFileExamplesDoTheirWorkAndEnd) {
    for (bool inC : {false, true}) {
        SCOPED_TRACE(inC ? "in C" : "in BASIC");
        Outcome sound = run(example("sound", inC));
        EXPECT_EQ(sound.status, 0) << sound.err;
        // The whole output is compared, so an extra line fails as surely as a missing one, and
        // both languages are held to the same text.
        EXPECT_EQ(sound.out, "played the tone\n");

        Outcome files = run(example("files", inC));
        EXPECT_EQ(files.status, 0) << files.err;
        EXPECT_EQ(files.out, "Pelkin: 1200\nVarlo: 950\nin the folder: scores.dat\n");
        EXPECT_EQ(files.err, "Program has ended\n");
    }
}

}  // namespace
}  // namespace trevok
