// The game as it ships: its own pictures and levels in build/game, played
// from the title screen through all four levels by the committed replay, and
// two frames of it pinned to committed pictures.
//
// scripts/update-game-replay rewrites the replay from the route search, then
// the pinned pictures and hashes from a run of it (TREVOK_UPDATE_GAME_REPLAY=1
// makes this test write them); look at the pictures before committing them.
#include "game/GameRun.h"
#include "game/ShippedReplay.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace trevok::testing {
namespace {

const std::filesystem::path kInstallation = TREVOK_BUILD_DIR "/game";
const std::filesystem::path kReplay = TREVOK_SOURCE_DIR "/tests/game/replays/all-levels.txt";
const std::filesystem::path kFrames = TREVOK_SOURCE_DIR "/tests/game/frames";

bool updating() {
    const char* update = std::getenv("TREVOK_UPDATE_GAME_REPLAY");
    return update && std::string(update) == "1";
}

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// The replay is the route search's crossing of the shipped levels, level by
// level (each search takes a while).
class ShippedLevelReplay : public ::testing::TestWithParam<int> {};

TEST_P(ShippedLevelReplay, IsTheRouteSearchsCrossing) {
    const int number = GetParam();
    const auto section = shipped::levelSection(readText(kReplay), number);
    ASSERT_TRUE(section.has_value()) << "no level " << number << " in " << kReplay;
    const shipped::LevelPlay play = shipped::playLevel(kInstallation, number, section->firstFrame);
    const char* stale = "the levels changed: run scripts/update-game-replay";
    ASSERT_EQ(play.lastFrame(), section->lastFrame) << stale;
    for (size_t i = 0; i < play.keys.size(); ++i) {
        const levelroute::Keys &found = play.keys[i], &replayed = section->keys[i];
        ASSERT_TRUE(found.right == replayed.right && found.shift == replayed.shift &&
                    found.space == replayed.space)
            << "frame " << section->firstFrame + static_cast<int64_t>(i) << ": " << stale;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, ShippedLevelReplay, ::testing::Values(1, 2, 3, 4));

TEST(ShippedGame, ReplayFinishesEveryLevelFromTheTitleWithinItsTimer) {
    const std::string script = readText(kReplay);
    ASSERT_FALSE(script.empty()) << kReplay;
    GameRun run(kInstallation, script);
    ASSERT_TRUE(run.advanceTo(shipped::kLevel1Start));
    struct Finished {
        int64_t frame;
        int32_t timerLeft;
    };
    std::map<int32_t, Finished> finished;  // by level number
    int32_t level = 1, timer = 0, fewestLives = 5, bonus = 0;
    while (run.step()) {
        const int32_t now = run.global("level_number");
        fewestLives = std::min(fewestLives, run.global("lives"));
        if (now != level) {
            finished[level] = {run.frame(), timer};
            if (now == level + 1) bonus = run.global("score");
            level = now;
            if (level == 1) break;  // game over after level 4
        }
        timer = run.global("timer");
    }
    EXPECT_EQ(run.error(), "");
    ASSERT_EQ(finished.size(), 4u) << "stopped in level " << level << " at frame " << run.frame();
    // Each level ends on the frame the search planned: the game moves as
    // the route model does.
    for (const auto& [number, end] : finished) {
        const auto planned = shipped::levelSection(script, number);
        ASSERT_TRUE(planned.has_value()) << "level " << number;
        std::printf("level %d finished at frame %lld with %d on the timer\n", number,
                    static_cast<long long>(end.frame), end.timerLeft);
        EXPECT_GT(end.timerLeft, 0) << "level " << number;
        // Levels 1-3 count on at their lives screen; after level 4 the
        // game-over picture shows first and the title then starts level 1.
        EXPECT_EQ(end.frame, planned->lastFrame + (number == 4 ? 1 : 0)) << "level " << number;
    }
    // No life lost on the way, level 3's bonus paid, and game over leaves
    // everything reset for the next game.
    EXPECT_EQ(fewestLives, 5);
    EXPECT_GE(bonus, finished[3].timerLeft * 50);
    EXPECT_EQ(run.global("score"), 0);
    EXPECT_EQ(run.global("lives"), 5);
    run.runToEnd();
    EXPECT_EQ(run.error(), "");
}

// The title screen's first frame, and level 1 a few seconds in with the
// view scrolled and enemies on the screen.
constexpr int64_t kTitleFrame = 1;
constexpr int64_t kLevel1Frame = shipped::kLevel1Start + 420;

TEST(ShippedGame, TitleAndLevel1LookAsTheirCommittedPictures) {
    ScratchDirectory scratch("shipped-frames");
    replay::FrameOptions options;
    options.hashFrames = {kTitleFrame, kLevel1Frame};
    options.saveFrames = {kTitleFrame, kLevel1Frame};
    options.saveDirectory = scratch.path().string();
    options.stopFrame = kLevel1Frame;
    GameRun run(kInstallation, readText(kReplay), options);
    run.runToEnd();
    ASSERT_EQ(run.error(), "");
    const std::map<int64_t, std::string> names{{kTitleFrame, "title"}, {kLevel1Frame, "level1"}};
    std::string hashes;
    for (const replay::FrameHash& hash : run.replay().session().hashes()) {
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash.hash));
        hashes += names.at(hash.frame) + " " + text + "\n";
    }
    if (updating()) {
        writeText(kFrames / "hashes.txt", hashes);
        for (const auto& [frame, name] : names)
            std::filesystem::copy_file(scratch / ("frame-" + std::to_string(frame) + ".png"),
                                       kFrames / (name + ".png"),
                                       std::filesystem::copy_options::overwrite_existing);
    }
    EXPECT_EQ(hashes, readText(kFrames / "hashes.txt"))
        << "a changed picture must be a deliberate change";
    for (const auto& [frame, name] : names) {
        SCOPED_TRACE(name);
        SavedFrame saved(scratch / ("frame-" + std::to_string(frame) + ".png"));
        SavedFrame pinned(kFrames / (name + ".png"));
        ASSERT_EQ(saved.width(), pinned.width());
        ASSERT_EQ(saved.height(), pinned.height());
        int differing = 0;
        for (int y = 0; y < saved.height(); ++y)
            for (int x = 0; x < saved.width(); ++x)
                differing += saved.rgb(x, y) != pinned.rgb(x, y);
        EXPECT_EQ(differing, 0) << "pixels differ from " << (kFrames / (name + ".png"));
    }
}

}  // namespace
}  // namespace trevok::testing
