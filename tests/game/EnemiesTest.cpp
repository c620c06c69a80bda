// Enemies moving, falling and turning; stomps and deadly contact; coins,
// extra lives, the timer and the numbers of the heads-up display.
#include "game/GameRun.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace trevok::testing {
namespace {

class EnemiesTest : public ::testing::Test {
protected:
    ScratchDirectory scratch{"game-enemies"};
    GameWorld world{scratch.path()};
};

TEST_F(EnemiesTest, SkreelWalksOffALedgeFallsTwoPixelsAFrameAndIsRemovedPastY220) {
    LevelText level = flatLevel(40);
    level.rows[14][12] = level.rows[14][13] = '.';
    world.level(1, level);
    world.enemies(1, {{1, 10, 13, 1}});
    GameRun run(world.root(), startGame());
    ASSERT_TRUE(run.advanceTo(playFrame(1)));
    std::vector<int32_t> ys;
    auto gone = run.advanceUntil([&] {
        std::vector<EnemyState> enemies = run.enemies();
        if (enemies.empty()) return true;
        if (enemies[0].y != 208) ys.push_back(enemies[0].y);
        return false;
    });
    ASSERT_TRUE(gone);
    EXPECT_EQ(ys, (std::vector<int32_t>{210, 212, 214, 216, 218, 220}));
}

TEST_F(EnemiesTest, TundelTurnsBackAtALedgeWithoutFalling) {
    LevelText level = flatLevel(40);
    for (int column = 15; column <= 17; ++column) level.rows[14][column] = '.';
    world.level(1, level);
    world.enemies(1, {{2, 11, 12, 1}});
    GameRun run(world.root(), startGame());
    int32_t rightmost = 0;
    for (int i = 0; i < 400 && run.step(); ++i) {
        EnemyState tundel = run.enemies().at(0);
        rightmost = std::max(rightmost, tundel.x);
        ASSERT_EQ(tundel.y, 200);
    }
    // Its middle probe meets the gap at x + 8 = 240.
    EXPECT_EQ(rightmost, 232);
    EnemyState tundel = run.enemies().at(0);
    EXPECT_EQ(tundel.direction, 2);
    EXPECT_LT(tundel.x, 200);
}

// A skreel or tundel walking left towards the player, who stands at x 80 or
// jumps at once and comes down on it.
struct Contact {
    int kind, row, stompedCell;
};
const Contact kContacts[] = {{1, 13, 2}, {2, 12, 4}};

TEST_F(EnemiesTest, LandingOnAnEnemyStompsItAndBounces) {
    for (const Contact& c : kContacts) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        world.enemies(1, {{c.kind, 6, c.row, 2}});
        GameRun run(world.root(), startGame() + at("press space", playFrame(1)));
        ASSERT_TRUE(run.advanceTo(playFrame(1)));
        auto stomped = run.advanceUntil([&] { return run.enemies().at(0).alive == 0; });
        ASSERT_TRUE(stomped);
        EXPECT_EQ(run.global("score"), 200);
        EXPECT_EQ(run.global("lives"), 5);
        EnemyState enemy = run.enemies().at(0);
        EXPECT_EQ(enemy.frame, c.stompedCell);
        PlayerState p = run.player();
        EXPECT_EQ(p.jump_state, 1);
        EXPECT_EQ(p.jump_length, 16);
        // The bounce: 17 steps of 2 pixels, the last frame of it turning
        // into the fall (see the full jump).
        int rising = 0;
        while (run.step() && run.player().jump_state == 1) ++rising;
        EXPECT_EQ(rising, 17 - 1);
        // Stomped, it stays put in its cell for just over 500 ms (30 frames
        // are exactly 500 ms) and is gone on the 31st frame.
        int64_t stompFrame = *stomped;
        ASSERT_TRUE(run.advanceTo(stompFrame + 30));
        ASSERT_EQ(run.enemies().size(), 1u);
        EXPECT_EQ(run.enemies()[0].x, enemy.x);
        EXPECT_EQ(run.enemies()[0].frame, c.stompedCell);
        ASSERT_TRUE(run.advanceTo(stompFrame + 31));
        EXPECT_TRUE(run.enemies().empty());
        EXPECT_EQ(run.global("lives"), 5);
    }
}

TEST_F(EnemiesTest, TouchingAnEnemyFromTheSideKillsAndTheNextAttemptStartsWithTimer400) {
    for (const Contact& c : kContacts) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        world.enemies(1, {{c.kind, 6, c.row, 2}});
        GameRun run(world.root(), startGame());
        ASSERT_TRUE(run.advanceTo(playFrame(1)));
        auto died = run.advanceUntil([&] { return run.global("lives") == 4; });
        ASSERT_TRUE(died);
        EXPECT_EQ(run.global("score"), 0);
        // Reloaded: the enemy is back where the file puts it.
        EXPECT_EQ(run.enemies().at(0).x, 96);
        EXPECT_EQ(run.global("timer"), 401);
        auto playing = run.advanceUntil([&] { return run.global("timer") == 400; }, 5);
        ASSERT_TRUE(playing);
        EXPECT_EQ(run.player().x, 80);
    }
}

// A row of 100 still coin blocks over the path, bumped one after the other
// while walking right and tapping Space.
TEST_F(EnemiesTest, HundredthCoinShowsForOneFrameThenGivesALife) {
    LevelText level = flatLevel(110);
    for (int column = 5; column < 105; ++column) level.rows[11][column] = 'b';
    world.level(1, level);
    std::string script = startGame() + at("key-down right", 2);
    for (int64_t f = playFrame(1); f < playFrame(1640); f += 4) script += at("press space", f);
    script += at("key-up right", playFrame(1640));
    replay::FrameOptions options;
    options.saveDirectory = (scratch / "frames").string();
    std::filesystem::create_directories(options.saveDirectory);
    options.saveFrames = {playFrame(1), playFrame(1700)};
    GameRun run(world.root(), script, options);
    ASSERT_TRUE(run.advanceTo(playFrame(1)));
    int64_t hundred = 0;
    auto lifeGained = run.advanceUntil([&] {
        if (run.global("coins") == 100 && !hundred) hundred = run.frame();
        return run.global("lives") == 6;
    });
    ASSERT_TRUE(lifeGained);
    ASSERT_NE(hundred, 0);
    EXPECT_EQ(*lifeGained, hundred + 1);
    EXPECT_EQ(run.global("coins"), 0);
    EXPECT_EQ(run.global("score"), 100 * 200);
    ASSERT_TRUE(run.advanceTo(playFrame(1700)));

    // Score 0 is one digit whose left edge is x 64; 20000 starts at x 32.
    // A fixture digit n lights columns 0..n of its cell.
    auto lit = [](const SavedFrame& frame, int x) { return frame.rgb(x, 16) > 0xE0E0E0; };
    SavedFrame first(scratch / "frames" / ("frame-" + std::to_string(playFrame(1)) + ".png"));
    EXPECT_TRUE(lit(first, 64));
    EXPECT_FALSE(lit(first, 65));
    EXPECT_FALSE(lit(first, 56));
    SavedFrame later(scratch / "frames" / ("frame-" + std::to_string(playFrame(1700)) + ".png"));
    EXPECT_FALSE(lit(later, 31));
    for (int x : {32, 33, 34}) EXPECT_TRUE(lit(later, x)) << x;  // 2
    EXPECT_FALSE(lit(later, 35));
    for (int x : {40, 48, 56, 64}) {  // 0 0 0 0
        EXPECT_TRUE(lit(later, x)) << x;
        EXPECT_FALSE(lit(later, x + 1)) << x;
    }
}

}  // namespace
}  // namespace trevok::testing
