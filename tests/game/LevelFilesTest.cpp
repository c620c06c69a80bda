// Level and enemy files as the game reads them, the meaning of every tile
// code, the tile animation, and cells outside the grid.
#include "game/GameRun.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

namespace trevok::testing {
namespace {

class LevelFilesTest : public ::testing::Test {
protected:
    // Must stay declared before world: members are built in order, and world's constructor writes
    // into this directory.
    ScratchDirectory scratch{"game-levels"};
    GameWorld world{scratch.path()};
};

TEST_F(LevelFilesTest, FirstByteGivesTheHighestColumnAndFifteenRowsFollow) {
    struct Case {
        int columns;
        size_t fileBytes;
    };
    // An ordinary width and the two ends of what the first byte can hold. The sizes are 1 + 15 *
    // columns, so 256 columns give 3841 bytes and a first byte of 255.
    for (Case c : {Case{20, 301}, Case{1, 16}, Case{256, 3841}}) {
        std::vector<uint8_t> bytes = flatLevel(c.columns).bytes();
        ASSERT_EQ(bytes.size(), c.fileBytes);
        ASSERT_EQ(bytes[0], c.columns - 1);
        world.levelBytes(1, bytes);
        GameRun run(world.root(), "");
        ASSERT_TRUE(run.advanceTo(1));
        EXPECT_EQ(run.global("level_x"), c.columns - 1);
        EXPECT_EQ(run.global("level_y"), 14);
        EXPECT_EQ(run.columns(), c.columns);
        EXPECT_EQ(run.rows(), 15);
        // The last cell of the file and an open cell in the row above: a reader that took the
        // width one too small or too large would misplace the ground.
        EXPECT_EQ(run.tile(c.columns - 1, 14).code, 1);
        EXPECT_EQ(run.tile(0, 13).code, 0);
    }
}

TEST_F(LevelFilesTest, FileEndingEarlyGivesEmptyCells) {
    std::vector<uint8_t> bytes = flatLevel(20).bytes();
    // Keeps the width byte, 14 full rows and five ground cells, 286 bytes. Column 4 is then the
    // last cell read from the file and column 5 the first one missing.
    bytes.resize(1 + 20 * 14 + 5);  // the ground row stops after five cells
    world.levelBytes(1, bytes);
    GameRun run(world.root(), "");
    ASSERT_TRUE(run.advanceTo(1));
    EXPECT_EQ(run.tile(4, 14).code, 1);
    EXPECT_EQ(run.tile(5, 14).code, 0);
    EXPECT_EQ(run.tile(5, 14).passable, 1);
}

TEST_F(LevelFilesTest, EveryTileCodeGetsItsPassabilityAndAnimation) {
    LevelText level = flatLevel(40);
    // The characters run from 'A' to 'h' and include 'b' for code 33, which works because extra is
    // searched before the legend.
    for (int code = 0; code < 40; ++code) level.extra['A' + code] = code;
    // Puts code n in column n of the top row, so the checks below can use the code as the column.
    // This needs the 40 columns of the level.
    for (int code = 0; code < 40; ++code) level.rows[0][code] = static_cast<char>('A' + code);
    level.rows[1][0] = '!';
    // A code far above the others, placed in a row of its own, for the default case.
    level.extra['!'] = 200;
    world.level(1, level);
    GameRun run(world.root(), "");
    ASSERT_TRUE(run.advanceTo(1));
    // The expected rule, written out apart from the game's own. It leaves 1, 5 to 7, 14, 15, 20 to
    // 25 and 35 to 39 solid.
    auto passable = [](int code) {
        return code == 0 || (code >= 2 && code <= 4) || (code >= 8 && code <= 13) ||
               (code >= 16 && code <= 19) || (code >= 26 && code <= 34);
    };
    struct Cycle {
        int code, f0, f1, f2;
    };
    // A cycle belongs to the code it starts from. Code 24 is a frame of 5 but has no cycle itself,
    // so a still coin block is expected not to animate.
    const Cycle cycles[] = {{5, 5, 24, 25}, {26, 26, 32, 29}, {27, 27, 33, 30}, {28, 28, 34, 31}};
    for (int code = 0; code < 40; ++code) {
        TileState tile = run.tile(code, 0);
        SCOPED_TRACE("code " + std::to_string(code));
        EXPECT_EQ(tile.code, code);
        EXPECT_EQ(tile.passable, passable(code) ? 1 : 0);
        const Cycle* cycle = nullptr;
        // Stays null for a code without a cycle, and the expectations below then ask for zeros in
        // all three frames.
        for (const Cycle& c : cycles) cycle = c.code == code ? &c : cycle;
        EXPECT_EQ(tile.animated, cycle ? 1 : 0);
        EXPECT_EQ(tile.phase, 0);
        EXPECT_EQ(tile.last_change, 0);
        EXPECT_EQ(tile.frame_0, cycle ? cycle->f0 : 0);
        EXPECT_EQ(tile.frame_1, cycle ? cycle->f1 : 0);
        EXPECT_EQ(tile.frame_2, cycle ? cycle->f2 : 0);
    }
    // Codes without an entry are solid.
    EXPECT_EQ(run.tile(0, 1).code, 200);
    EXPECT_EQ(run.tile(0, 1).passable, 0);
}

TEST_F(LevelFilesTest, EnemyRecordsAreReadKindFirstAndOtherKindsTakeOneByte) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<EnemyState> expected;
    };
    // Positions are in pixels: x is column * 16, y is row * 16 for kind 1 and 8 more for kind 2,
    // so row 12 gives 200. In the kind 3 case the count of 2 covers the lone byte 3 and the record
    // 1, 5, 13, 2; only the latter becomes an enemy. With a count of 0 the bytes after it are
    // ignored.
    const Case cases[] = {
        {"two enemies",
         {2, 1, 5, 13, 2, 2, 10, 12, 1},
         {{1, 80, 208, 2, 0, 0, 1, 0}, {2, 160, 200, 1, 0, 2, 1, 0}}},
        {"kind 3 is one byte", {2, 3, 1, 5, 13, 2}, {{1, 80, 208, 2, 0, 0, 1, 0}}},
        {"none", {0, 1, 5, 13, 2}, {}},
        {"tundel facing left or elsewhere",
         {2, 2, 3, 4, 2, 2, 6, 4, 7},
         {{2, 48, 72, 2, 0, 0, 1, 0}, {2, 96, 72, 7, 0, 0, 1, 0}}},
        {"file ends early: kind-0 records", {3, 1, 2, 3, 1}, {{1, 32, 48, 1, 0, 0, 1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written raw, since enemyBytes() cannot produce a record cut short or bytes beyond the
        // count.
        world.enemyFile(1, c.bytes);
        GameRun run(world.root(), "");
        ASSERT_TRUE(run.advanceTo(1));
        std::vector<EnemyState> enemies = run.enemies();
        // Stops the test on a mismatch, because the loop indexes both lists by the same i.
        ASSERT_EQ(enemies.size(), c.expected.size());
        for (size_t i = 0; i < enemies.size(); ++i) {
            const EnemyState &got = enemies[i], &want = c.expected[i];
            EXPECT_EQ(std::tie(got.kind, got.x, got.y, got.direction, got.step_count, got.frame,
                               got.alive, got.stomp_time),
                      std::tie(want.kind, want.x, want.y, want.direction, want.step_count,
                               want.frame, want.alive, want.stomp_time))
                << "enemy " << i;
        }
    }
}

TEST_F(LevelFilesTest, AnimatedCellsAllChangeOnTheFirstFrameThenEvery201Milliseconds) {
    LevelText level = flatLevel(30);
    // The drawing is indexed by row and then column, while tile() takes the column first: this
    // cell is tile(3, 5).
    level.rows[5][3] = '*';   // 26, 32, 29
    level.rows[9][10] = '?';  // 5, 24, 25
    world.level(1, level);
    GameRun run(world.root(), startGame());
    // The last frame before play, where the cell must still show its first code; the first change
    // can then be pinned to playFrame(1).
    ASSERT_TRUE(run.advanceTo(kFirstPlayFrame - 1));
    EXPECT_EQ(run.tile(3, 5).code, 26);
    std::vector<std::pair<int64_t, int32_t>> changes;
    // Records the frame and the new code whenever the cell changes. At 13 frames apart, changes
    // fall on play frames 1, 14, 27, 40 and 53, so 60 frames hold the four needed to see the cycle
    // come round.
    for (int32_t last = 26; run.frame() < playFrame(60);) {
        ASSERT_TRUE(run.step());
        int32_t code = run.tile(3, 5).code;
        if (code != last) changes.emplace_back(run.frame(), code);
        last = code;
    }
    // Guards the indexing below.
    ASSERT_GE(changes.size(), 4u);
    EXPECT_EQ(changes[0], std::make_pair(playFrame(1), 32));
    EXPECT_EQ(changes[1].second, 29);
    EXPECT_EQ(changes[2].second, 26);
    EXPECT_EQ(changes[3].second, 32);
    // 12 frames are exactly 200 ms: the change waits for the 13th.
    for (size_t i = 1; i < changes.size(); ++i)
        EXPECT_EQ(changes[i].first - changes[i - 1].first, 13);
    // Every animated cell keeps the same pace.
    EXPECT_EQ(run.tile(10, 9).phase, run.tile(3, 5).phase);
}

TEST_F(LevelFilesTest, CellsOutsideTheGridAreSolidForEnemies) {
    // A level without walls: a skreel walking right off its end turns at the
    // edge; a tundel on row 13 probes below the grid and walks on; a skreel
    // on row 14 is below the line where enemies are removed.
    world.level(1, flatLevel(21));
    // In order: a skreel one column short of the last, heading right; a tundel near the left end,
    // heading left; and the skreel on row 14.
    world.enemies(1, {{1, 19, 13, 1}, {2, 2, 13, 2}, {1, 10, 14, 1}});
    GameRun run(world.root(), startGame());
    ASSERT_TRUE(run.advanceTo(playFrame(1)));
    // The third enemy is already gone in the first frame of play, so indexes 0 and 1 below are the
    // first skreel and the tundel.
    ASSERT_EQ(run.enemies().size(), 2u);
    int32_t rightmost = 0;
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(run.step());
        std::vector<EnemyState> enemies = run.enemies();
        ASSERT_EQ(enemies.size(), 2u);
        // Tracked over the whole run because the skreel has turned back by the end, and its last
        // position would not show how far it came.
        rightmost = std::max(rightmost, enemies[0].x);
        // Neither enemy may drop at an edge: the heights stay at 13 * 16 = 208 and, for the
        // tundel, 8 more.
        EXPECT_EQ(enemies[0].y, 208);
        EXPECT_EQ(enemies[1].y, 216);
    }
    // The last of 21 columns starts at 20 * 16 = 320, so the skreel gets fully into it and no
    // further.
    EXPECT_EQ(rightmost, 320);
    std::vector<EnemyState> enemies = run.enemies();
    EXPECT_EQ(enemies[0].direction, 2);
    EXPECT_LT(enemies[0].x, 320);
    // The tundel kept its way left until the level's left end turned it.
    EXPECT_EQ(enemies[1].direction, 1);
    EXPECT_EQ(run.error(), "");
}

}  // namespace
}  // namespace trevok::testing
