// The game presents exactly the frames pinned for it, as a module and built
// natively (the native tier). Each replay of
// tests/game/replays/ that has a file NAME.hashes in tests/game/frames/ (the
// hash of every presented frame, as `trevok-run --frame-hashes` prints them)
// is run, and every frame must hash as pinned; a failure names the first
// frame that differs. The hashes were taken from the game's first
// implementation, in C, so they hold any rewrite of the game to the same
// frames.
//
// Besides the all-levels replay there are seeded random games
// (scripts/random-game-replay SEED FRAMES writes random-SEED.txt) and a
// game left standing until its timer runs out. The second test checks that
// the random games between them do what they are there for.
#include "game/GameRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

namespace trevok::testing {
namespace {

const std::filesystem::path kInstallation = TREVOK_BUILD_DIR "/game";
const std::filesystem::path kReplays = TREVOK_SOURCE_DIR "/tests/game/replays";
const std::filesystem::path kFrames = TREVOK_SOURCE_DIR "/tests/game/frames";

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The replays with pinned frames, by name.
std::vector<std::string> pinnedReplays() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kFrames))
        if (entry.path().extension() == ".hashes") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> randomReplays() {
    std::vector<std::string> names;
    for (const std::string& name : pinnedReplays())
        if (name.starts_with("random-")) names.push_back(name);
    return names;
}

// "frame N HASH" lines.
std::vector<replay::FrameHash> readHashes(const std::filesystem::path& path) {
    std::vector<replay::FrameHash> hashes;
    std::istringstream lines(readText(path));
    for (std::string line; std::getline(lines, line);) {
        long long frame = 0;
        unsigned long long hash = 0;
        if (std::sscanf(line.c_str(), "frame %lld %llx", &frame, &hash) != 2)
            throw std::runtime_error(path.string() + ": not a frame hash: " + line);
        hashes.push_back({frame, hash});
    }
    return hashes;
}

std::string hex(uint64_t hash) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// A replay's name and whether the native build runs it.
class PinnedFrames : public ::testing::TestWithParam<std::tuple<std::string, bool>> {};

TEST_P(PinnedFrames, AreTheFramesTheGamePresents) {
    const auto& [name, native] = GetParam();
    const std::vector<replay::FrameHash> pinned = readHashes(kFrames / (name + ".hashes"));
    ASSERT_FALSE(pinned.empty());
    replay::FrameOptions options;
    options.hashEveryFrame = true;
    GameRun run(kInstallation, readText(kReplays / (name + ".txt")), options,
                native ? nativeGameModuleFile() : gameModuleFile());
    run.runToEnd();
    ASSERT_EQ(run.error(), "");
    const std::vector<replay::FrameHash>& presented = run.replay().session().hashes();
    const size_t common = std::min(pinned.size(), presented.size());
    for (size_t i = 0; i < common; ++i) {
        ASSERT_EQ(presented[i].frame, pinned[i].frame);
        ASSERT_EQ(hex(presented[i].hash), hex(pinned[i].hash))
            << "frame " << pinned[i].frame << " of " << name << " is the first that differs";
    }
    EXPECT_EQ(presented.size(), pinned.size()) << "the game presented another number of frames";
}

INSTANTIATE_TEST_SUITE_P(Replays, PinnedFrames,
                         ::testing::Combine(::testing::ValuesIn(pinnedReplays()),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             std::string name = std::get<0>(info.param);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name + (std::get<1>(info.param) ? "_native" : "_module");
                         });

// What the random games show between them, read from the game's globals
// frame by frame.
struct Seen {
    std::set<std::string> heroes;
    int deaths = 0, gameOvers = 0, escapes = 0, stomps = 0;
    bool ran = false, jumped = false;
};

void watch(const std::string& name, Seen& seen) {
    GameRun run(kInstallation, readText(kReplays / (name + ".txt")));
    int32_t lastLives = 5;
    bool played = false;                                      // since the last return to the title
    bool gameOver = false;                                    // since the last return to the title
    int titleFrames = 0;                                      // in a row, with the timer full
    std::set<std::tuple<int32_t, int32_t, int32_t>> stomped;  // by stomp time and place
    while (run.step()) {
        const int32_t lives = run.global("lives"), timer = run.global("timer");
        if (lives < lastLives) ++seen.deaths;
        if (lives == 0 && lastLives != 0) {  // the game-over picture's frame
            ++seen.gameOvers;
            gameOver = true;
        }
        lastLives = lives;
        // Play shows a running timer; the title (and the frames on the way
        // into a game) a full one.
        titleFrames = timer == 401 ? titleFrames + 1 : 0;
        if (timer < 401) {
            played = true;
            const int32_t hero = run.global("player_graphic");
            seen.heroes.insert(hero == run.global("pelkin")  ? "pelkin"
                               : hero == run.global("varlo") ? "varlo"
                                                             : "?");
            const PlayerState p = run.player();
            seen.ran |= p.speed == 2;
            seen.jumped |= p.jump_state == 1;
            for (const EnemyState& e : run.enemies())
                if (e.alive == 0) stomped.insert({e.stomp_time, e.x, e.y});
        }
        if (played && titleFrames == 3) {
            seen.escapes += gameOver ? 0 : 1;
            played = gameOver = false;
        }
    }
    EXPECT_EQ(run.error(), "") << name;
    seen.stomps += static_cast<int>(stomped.size());
}

TEST(RandomPlay, WalksRunsJumpsStompsDiesAndLeavesBothWays) {
    Seen seen;
    for (const std::string& name : randomReplays()) watch(name, seen);
    EXPECT_EQ(seen.heroes, (std::set<std::string>{"pelkin", "varlo"}));
    EXPECT_TRUE(seen.ran);
    EXPECT_TRUE(seen.jumped);
    EXPECT_GE(seen.stomps, 5);
    EXPECT_GE(seen.deaths, 10);
    EXPECT_GE(seen.gameOvers, 1);
    EXPECT_GE(seen.escapes, 3);
}

}  // namespace
}  // namespace trevok::testing
