// The player's character: jumps and their latch, running, the camera and
// its limits, coin blocks, ledges.
#include "game/GameRun.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace trevok::testing {
namespace {

class PlayerTest : public ::testing::Test {
protected:
    ScratchDirectory scratch{"game-player"};
    GameWorld world{scratch.path()};
};

// What a jump looks like frame by frame.
struct JumpTrace {
    int starts = 0;        // frames where a rise began
    int risingFrames = 0;  // frames that ended still rising
    int32_t turnY = -1;    // y at the end of the frame the rise turned into the fall
    int32_t lowestY = 1 << 30;
};

JumpTrace traceJumps(GameRun& run, int64_t to) {
    JumpTrace trace;
    int32_t lastState = run.player().jump_state;
    while (run.frame() < to && run.step()) {
        PlayerState p = run.player();
        trace.starts += p.jump_state == 1 && lastState == 0;
        trace.risingFrames += p.jump_state == 1;
        if (p.jump_state == 2 && lastState == 1 && trace.turnY < 0) trace.turnY = p.y;
        trace.lowestY = std::min(trace.lowestY, p.y);
        lastState = p.jump_state;
    }
    return trace;
}

// A rise of n steps ends in the frame of its last step: that frame rises 2
// pixels and turns into the fall, whose first 2-pixel step comes in the same
// frame. So n - 1 frames end rising, and the frame of the turn shows the
// top of the rise plus 2.
TEST_F(PlayerTest, FullJumpRises37FramesAnd74PixelsAndLandsWhereItStarted) {
    GameRun run(world.root(), startGame() + at("press space", playFrame(1)));
    ASSERT_TRUE(run.advanceTo(playFrame(1)));
    JumpTrace jump = traceJumps(run, playFrame(100));
    EXPECT_EQ(jump.starts, 1);
    EXPECT_EQ(jump.risingFrames, 37 - 1);
    EXPECT_EQ(jump.turnY, 208 - 74 + 2);
    EXPECT_EQ(jump.lowestY, 208 - 72);
    PlayerState p = run.player();
    EXPECT_EQ(p.y, 208);
    EXPECT_EQ(p.jump_state, 0);
    EXPECT_EQ(p.jump_length, 36);
    EXPECT_EQ(p.frame, 0);
}

TEST_F(PlayerTest, SpaceHeldAfterLandingDoesNotJumpAgainUntilReleased) {
    std::string script = startGame() + hold("space", playFrame(1), playFrame(150)) +
                         at("press space", playFrame(160)) + at("press space", playFrame(175));
    GameRun run(world.root(), script);
    ASSERT_TRUE(run.advanceTo(playFrame(1)));
    EXPECT_EQ(traceJumps(run, playFrame(150)).starts, 1);
    EXPECT_EQ(run.player().y, 208);
    // Released and pressed again it jumps; pressed while in the air it does
    // nothing.
    EXPECT_EQ(traceJumps(run, playFrame(240)).starts, 1);
}

TEST_F(PlayerTest, ShiftRunsOnlyFromTheGroundButStopsRunningInTheAirAtOnce) {
    world.level(1, flatLevel(120));
    // Running from the start; Shift released during a jump, pressed again
    // while still in the air.
    std::string script = startGame() + hold("right", 2, playFrame(200)) +
                         hold("lshift", 2, playFrame(20)) + at("press space", playFrame(10)) +
                         at("key-down lshift", playFrame(40));
    GameRun run(world.root(), script);
    ASSERT_TRUE(run.advanceTo(playFrame(5)));
    EXPECT_EQ(run.player().speed, 2);
    ASSERT_TRUE(run.advanceTo(playFrame(21)));
    EXPECT_EQ(run.player().jump_state, 1);
    EXPECT_EQ(run.player().speed, 1);  // the frame after the release
    ASSERT_TRUE(run.advanceTo(playFrame(45)));
    EXPECT_NE(run.player().jump_state, 0);
    EXPECT_EQ(run.player().speed, 1);  // held again, but still in the air
    auto landed = run.advanceUntil([&] { return run.player().jump_state == 0; });
    ASSERT_TRUE(landed);
    run.step();
    EXPECT_EQ(run.player().speed, 2);
}

TEST_F(PlayerTest, WalkingLeftAtTheLevelStartStopsAtX8WithoutMovingTheView) {
    GameRun run(world.root(), startGame() + hold("left", 2, playFrame(120)));
    ASSERT_TRUE(run.advanceTo(playFrame(120)));
    EXPECT_EQ(run.player().x, 8);
    EXPECT_EQ(run.player().facing, 2);
    EXPECT_EQ(run.global("offset_x"), 0);
    EXPECT_EQ(run.real("layer_3_offset"), 0.0f);
    EXPECT_EQ(run.real("layer_2_offset"), 0.0f);
}

TEST_F(PlayerTest, TheViewScrollsWithinTheLevel) {
    struct Case {
        int columns;
        int32_t lowestOffset;
    };
    for (Case c : {Case{20, 0}, Case{21, -16}, Case{101, -1296}}) {
        SCOPED_TRACE("columns " + std::to_string(c.columns));
        world.level(1, flatLevel(c.columns));
        GameRun run(world.root(), startGame() + hold("right", 2, 2000) + hold("lshift", 3, 2000));
        ASSERT_TRUE(run.advanceTo(playFrame(1)));
        int32_t lowest = 0;
        float layer3 = 0;
        auto finished = run.advanceUntil([&] {
            lowest = std::min(lowest, run.global("offset_x"));
            if (run.global("level_number") == 2) return true;
            layer3 = run.real("layer_3_offset");
            return false;
        });
        ASSERT_TRUE(finished);
        EXPECT_EQ(lowest, c.lowestOffset);
        // The far layer moves 0.15 per scrolling frame, up to a column
        // before the clamp.
        if (c.columns == 20) {
            EXPECT_EQ(layer3, 0.0f);
        } else if (c.columns == 101) {
            EXPECT_NEAR(layer3, -0.15f * 639, 0.1f);  // offsets -2 .. -1278
        }
    }
}

TEST_F(PlayerTest, AtScreenX160TheCharacterMovesOnScreenAndScrollingStartsTheNextFrame) {
    world.level(1, flatLevel(60));
    // x 80 to 160 takes 80 frames of walking.
    GameRun run(world.root(), startGame() + hold("right", 2, playFrame(82)));
    ASSERT_TRUE(run.advanceTo(playFrame(80)));
    ASSERT_EQ(run.player().x, 160);
    ASSERT_TRUE(run.advanceTo(playFrame(81)));
    EXPECT_EQ(run.player().x, 161);
    EXPECT_EQ(run.global("offset_x"), 0);
    ASSERT_TRUE(run.advanceTo(playFrame(82)));
    EXPECT_EQ(run.player().x, 162);
    EXPECT_EQ(run.global("offset_x"), -1);
}

TEST_F(PlayerTest, CoinBlockBumpedFromBelowPaysOnceAndBecomesAnEmptiedBlock) {
    for (char block : {'?', 'b'}) {
        SCOPED_TRACE(std::string("block ") + block);
        LevelText level = flatLevel(30);
        level.rows[11][5] = block;
        world.level(1, level);
        GameRun run(world.root(), startGame() + at("press space", playFrame(1)) +
                                      at("press space", playFrame(40)));
        ASSERT_TRUE(run.advanceTo(playFrame(2)));
        EXPECT_EQ(run.global("coins"), 1);
        EXPECT_EQ(run.global("score"), 200);
        TileState tile = run.tile(5, 11);
        EXPECT_EQ(std::tie(tile.code, tile.passable, tile.animated), std::make_tuple(35, 0, 0));
        // The rise ended at the block: back on the ground in a few frames.
        ASSERT_TRUE(run.advanceTo(playFrame(30)));
        EXPECT_EQ(run.player().y, 208);
        ASSERT_TRUE(run.advanceTo(playFrame(80)));
        EXPECT_EQ(run.global("coins"), 1);
        EXPECT_EQ(run.global("score"), 200);
        EXPECT_EQ(run.tile(5, 11).code, 35);
    }
}

TEST_F(PlayerTest, WalkingOffALedgeFallsWithoutAJumpCell) {
    LevelText level = flatLevel(40);
    for (int column = 9; column <= 12; ++column) level.rows[14][column] = '.';
    world.level(1, level);
    GameRun run(world.root(), startGame() + hold("right", 2, playFrame(200)));
    ASSERT_TRUE(run.advanceTo(playFrame(1)));
    PlayerState before{};
    auto falling = run.advanceUntil([&] {
        PlayerState p = run.player();
        if (p.jump_state != 2) before = p;
        return p.jump_state == 2;
    });
    ASSERT_TRUE(falling);
    PlayerState p = run.player();
    // The centre probe passed over the gap's first column (x 144).
    EXPECT_EQ(before.x, 143);
    EXPECT_EQ(p.x, 144);
    EXPECT_EQ(p.y, 210);
    EXPECT_LE(p.frame, 2);  // a walking cell
    EXPECT_EQ(p.jump_count, 0);
}

}  // namespace
}  // namespace trevok::testing
