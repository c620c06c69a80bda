// The game's flow: the title screen, Escape, deaths, level completion and
// game over, each run under a replay script in a small installation made
// here.
#include "game/GameRun.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace trevok::testing {
namespace {

class GameFlowTest : public ::testing::Test {
protected:
    ScratchDirectory scratch{"game-flow"};
    GameWorld world{scratch.path()};
};

// The selector's fixture colour, as a 16-bit display gives it back.
bool looksYellow(uint32_t rgb) {
    return (rgb >> 16) >= 0xF0 && ((rgb >> 8) & 0xFF) >= 0xF0 && (rgb & 0xFF) < 0x10;
}

// Where the title screen shows the selector: the frame saved at `frame`
// has the selector's colour at (129, y + 1) for exactly one of the three
// positions.
int selectorIn(const SavedFrame& frame) {
    int found = 0;
    for (int y : {160, 176, 192}) {
        if (looksYellow(frame.rgb(129, y + 1))) found = found ? -1 : y;
    }
    return found;
}

TEST_F(GameFlowTest, SelectorMovesOneStepPerPressAndStaysWithinItsThreeChoices) {
    struct Step {
        int64_t frame;
        int selector;
    };
    // Holding a key is one press; the selector stops at 160 and 192.
    const Step steps[] = {{20, 160}, {28, 176}, {33, 192}, {38, 192}, {60, 192}, {80, 176}};
    std::string script = hold("up", 2, 20) + at("press down", 25) + at("press down", 30) +
                         at("press down", 35) + hold("down", 40, 60) + hold("up", 62, 80) +
                         at("press down", 85) + at("press enter", 90);
    replay::FrameOptions options;
    options.saveDirectory = (scratch / "frames").string();
    std::filesystem::create_directories(options.saveDirectory);
    for (const Step& step : steps) options.saveFrames.insert(step.frame);
    GameRun run(world.root(), script, options);
    run.runToEnd();
    EXPECT_EQ(run.error(), "");
    // The third choice ends the program.
    EXPECT_EQ(run.global("quit"), 1);
    for (const Step& step : steps) {
        SavedFrame frame(scratch / "frames" / ("frame-" + std::to_string(step.frame) + ".png"));
        EXPECT_EQ(selectorIn(frame), step.selector) << "frame " << step.frame;
    }
}

TEST_F(GameFlowTest, FirstPlayFrameDropsTheTimerTo400) {
    GameRun run(world.root(), at("press enter", 1));
    ASSERT_TRUE(run.advanceTo(kFirstPlayFrame - 1));
    EXPECT_EQ(run.global("timer"), 401);
    ASSERT_TRUE(run.advanceTo(kFirstPlayFrame));
    EXPECT_EQ(run.global("timer"), 400);
    // The first choice plays Pelkin.
    EXPECT_EQ(run.global("player_graphic"), run.global("pelkin"));
}

// A level 21 columns wide is finished by walking right from x 80 to past
// x 320: 241 frames at walking speed.
constexpr int64_t kWalkAcross = 241;

TEST_F(GameFlowTest, EscapeFromAnyLevelStartsTheNextGameOnLevel1WithEverythingReset) {
    for (int n = 1; n <= 4; ++n) world.level(n, flatLevel(21));
    LevelText withCoin = flatLevel(21);
    withCoin.rows[11][5] = '?';
    world.level(2, withCoin);
    // Level 1 walked across; the lives screen; in level 2 a coin block
    // bumped, then Escape.
    int64_t level2 = playFrame(kWalkAcross) + 2;
    std::string script = startGame() + hold("right", kFirstPlayFrame - 1, playFrame(kWalkAcross)) +
                         at("press space", level2 + 2) + at("press escape", level2 + 10) +
                         at("press enter", level2 + 20);
    GameRun run(world.root(), script);
    ASSERT_TRUE(run.advanceTo(level2 + 9));
    ASSERT_EQ(run.global("level_number"), 2);
    ASSERT_EQ(run.global("coins"), 1);
    ASSERT_GT(run.global("score"), 200);
    EXPECT_EQ(run.tile(5, 11).code, 35);
    ASSERT_TRUE(run.advanceTo(level2 + 12));
    EXPECT_EQ(run.global("level_number"), 1);
    EXPECT_EQ(run.text("level_name"), "data\\level01.dat");
    EXPECT_EQ(run.text("enemy_name"), "data\\enemy01.dat");
    EXPECT_EQ(run.global("score"), 0);
    EXPECT_EQ(run.global("coins"), 0);
    EXPECT_EQ(run.global("lives"), 5);
    EXPECT_EQ(run.player().x, 80);
    EXPECT_EQ(run.global("offset_x"), 0);
    // The next game: level 1 again, as its file has it.
    auto playing = run.advanceUntil([&] { return run.global("timer") == 400; });
    ASSERT_TRUE(playing);
    EXPECT_EQ(run.global("level_x"), 20);
    EXPECT_EQ(run.global("level_number"), 1);
}

TEST_F(GameFlowTest, LosingTheLastLifeShowsGameOverAndTheNextGameStartsOnLevel1WithFiveLives) {
    // A gap under the start: every attempt falls out of the level at once.
    LevelText pit = flatLevel(30);
    for (int column = 3; column <= 7; ++column) pit.rows[14][column] = '.';
    world.level(1, pit);
    GameRun run(world.root(), at("press enter", 1));
    ASSERT_TRUE(run.advanceTo(1));
    std::vector<int32_t> livesSeen;
    auto over = run.advanceUntil([&] {
        int32_t lives = run.global("lives");
        if (livesSeen.empty() || livesSeen.back() != lives) livesSeen.push_back(lives);
        return livesSeen.size() > 1 && lives == 5;
    });
    ASSERT_TRUE(over);
    // Five lives lost one by one, then everything reset for the title.
    // (the game-over screen shows 0 lives left).
    EXPECT_EQ(livesSeen, (std::vector<int32_t>{5, 4, 3, 2, 1, 0, 5}));
    EXPECT_EQ(run.global("level_number"), 1);
    EXPECT_EQ(run.global("score"), 0);
    EXPECT_EQ(run.error(), "");
}

TEST_F(GameFlowTest, FinishingLevel4LeadsToGameOverWithoutItsBonus) {
    for (int n = 1; n <= 4; ++n) world.level(n, flatLevel(21));
    GameRun run(world.root(), at("press enter", 1) + hold("right", 2, 4000));
    ASSERT_TRUE(run.advanceTo(1));
    std::vector<int32_t> bonuses;
    int32_t lastScore = 0, highestLevel = 0;
    auto title = run.advanceUntil([&] {
        int32_t level = run.global("level_number"), score = run.global("score");
        if (score > lastScore) bonuses.push_back(score - lastScore);
        lastScore = score;
        highestLevel = std::max(highestLevel, level);
        return highestLevel == 4 && level == 1;
    });
    ASSERT_TRUE(title) << "no return to level 1 after level 4";
    EXPECT_EQ(highestLevel, 4);
    // Bonuses for levels 1 to 3 only, 50 for each step left on the timer.
    ASSERT_EQ(bonuses.size(), 3u);
    for (int32_t bonus : bonuses) EXPECT_EQ(bonus % 50, 0);
    EXPECT_EQ(run.global("score"), 0);
    EXPECT_EQ(run.global("lives"), 5);
    EXPECT_EQ(run.text("level_name"), "data\\level01.dat");
}

TEST_F(GameFlowTest, FinishingLevel1With12OnTheTimerAdds600) {
    world.level(1, flatLevel(21));
    // Find when the timer shows 12 without moving, then walk so as to
    // arrive then.
    int64_t timerAt12 = 0;
    {
        GameRun idle(world.root(), at("press enter", 1));
        ASSERT_TRUE(idle.advanceTo(1));
        auto found = idle.advanceUntil([&] { return idle.global("timer") == 12; }, 20000);
        ASSERT_TRUE(found);
        timerAt12 = *found;
    }
    int64_t start = timerAt12 - kWalkAcross + 2;
    GameRun run(world.root(), at("press enter", 1) + hold("right", start, start + kWalkAcross + 5));
    ASSERT_TRUE(run.advanceTo(1));
    int32_t timerAtEnd = -1;
    auto done = run.advanceUntil(
        [&] {
            if (run.global("level_number") == 2) return true;
            timerAtEnd = run.global("timer");
            return false;
        },
        20000);
    ASSERT_TRUE(done);
    ASSERT_EQ(timerAtEnd, 12);
    EXPECT_EQ(run.global("score"), 600);
    EXPECT_EQ(run.global("timer"), 401);
}

}  // namespace
}  // namespace trevok::testing
