// The guest arena's free-range index: best fit, alignment, and coalescing
// with both neighbours; and the arena's blocks, which come zeroed.
#include "cpu/FreeRanges.h"
#include "cpu/GuestArena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace trevok::testing {
namespace {

constexpr uintptr_t kBase = 0x10000;

TEST(FreeRanges, TakesTheSmallestRangeThatFitsAndTheLowestAmongEqualOnes) {
    FreeRanges ranges;
    ranges.give(kBase, 0x1000);         // large
    ranges.give(kBase + 0x2000, 0x40);  // exact fit, higher
    ranges.give(kBase + 0x3000, 0x40);  // exact fit, highest
    ranges.give(kBase + 0x4000, 0x80);  // larger than needed
    EXPECT_EQ(ranges.take(0x40, 16), kBase + 0x2000);
    EXPECT_EQ(ranges.take(0x40, 16), kBase + 0x3000);
    EXPECT_EQ(ranges.take(0x40, 16), kBase + 0x4000);  // leaves 0x40 behind it
    EXPECT_EQ(ranges.take(0x40, 16), kBase + 0x4040);
    EXPECT_EQ(ranges.take(0x40, 16), kBase);
    EXPECT_EQ(ranges.take(0x1000, 16), std::nullopt);
}

TEST(FreeRanges, AlignedTakesSkipRangesWhosePaddingLeavesTooLittle) {
    FreeRanges ranges;
    ranges.give(kBase + 0x10, 0x1000);  // only 0x10 bytes past its page boundary
    ranges.give(kBase + 0x3000, 0x2000);
    EXPECT_EQ(ranges.take(0x1000, 0x1000), kBase + 0x3000);
    // What does fit after the padding is served there; the padding stays free.
    EXPECT_EQ(ranges.take(0x10, 0x1000), kBase + 0x1000);
    EXPECT_EQ(ranges.take(0xFF0, 16), kBase + 0x10);
    EXPECT_EQ(ranges.take(0x1000, 16), kBase + 0x4000);
    EXPECT_EQ(ranges.count(), 0u);
}

TEST(FreeRanges, GivingBackMergesWithBothNeighbours) {
    FreeRanges ranges;
    ranges.give(kBase, 0x300);
    uintptr_t a = *ranges.take(0x100, 16), b = *ranges.take(0x100, 16), c = *ranges.take(0x100, 16);
    EXPECT_EQ(ranges.count(), 0u);
    ranges.give(a, 0x100);
    ranges.give(c, 0x100);
    EXPECT_EQ(ranges.count(), 2u);
    ranges.give(b, 0x100);
    EXPECT_EQ(ranges.count(), 1u);
    EXPECT_EQ(ranges.take(0x300, 16), kBase);
}

TEST(FreeRanges, RefusesLengthsNoRangeCanHold) {
    FreeRanges ranges;
    ranges.give(kBase, 0x1000);
    EXPECT_EQ(ranges.take(SIZE_MAX & ~size_t{15}, 0x1000), std::nullopt);
    EXPECT_EQ(ranges.take(0x1010, 16), std::nullopt);
    EXPECT_EQ(ranges.take(0x1000, 16), kBase);
}

// Random takes and gives of small and large lengths against a plain model
// of the free space: every take is the best fit, lowest first, and the
// ranges stay merged as the model's do.
TEST(FreeRanges, RandomTakesAndGivesMatchAPlainBestFitModel) {
    constexpr size_t kSpace = 1 << 20;
    FreeRanges ranges;
    std::map<uintptr_t, size_t> model{{kBase, kSpace}};  // start -> length, merged
    ranges.give(kBase, kSpace);
    std::vector<std::pair<uintptr_t, size_t>> taken;
    std::mt19937 random(7);
    for (int step = 0; step < 20'000; ++step) {
        if (taken.empty() || random() % 5 < 3) {
            const size_t length =
                random() % 4 == 0 ? (1 + random() % 700) * 16 : (1 + random() % 12) * 16;
            std::optional<std::pair<size_t, uintptr_t>> best;
            for (const auto& [start, free] : model)
                if (free >= length && (!best || free < best->first)) best = {{free, start}};
            const std::optional<uintptr_t> start = ranges.take(length, 16);
            ASSERT_EQ(start.has_value(), best.has_value()) << "step " << step;
            if (!start) continue;
            ASSERT_EQ(*start, best->second) << "step " << step;
            model.erase(best->second);
            if (best->first > length) model.emplace(*start + length, best->first - length);
            taken.emplace_back(*start, length);
        } else {
            const size_t pick = random() % taken.size();
            auto [start, length] = taken[pick];
            taken[pick] = taken.back();
            taken.pop_back();
            ranges.give(start, length);
            auto next = model.find(start + length);
            if (next != model.end()) {
                length += next->second;
                model.erase(next);
            }
            auto after = model.lower_bound(start);
            if (after != model.begin() &&
                std::prev(after)->first + std::prev(after)->second == start) {
                std::prev(after)->second += length;
            } else {
                model.emplace(start, length);
            }
        }
        ASSERT_EQ(ranges.count(), model.size()) << "step " << step;
    }
}

TEST(GuestArena, BlocksComeZeroedWhereEarlierBlocksWereWritten) {
    GuestArena& arena = GuestArena::instance();
    std::vector<void*> blocks;
    for (size_t bytes : {16, 48, 4096, 100'000}) blocks.push_back(arena.allocate(bytes));
    for (size_t i = 0; i < blocks.size(); ++i)
        std::memset(blocks[i], 0xA5, arena.blockSize(blocks[i]));
    for (void* block : blocks) arena.release(block);
    for (size_t bytes : {100'000, 4096, 48, 16}) {
        auto* block = static_cast<uint8_t*>(arena.allocate(bytes));
        ASSERT_NE(block, nullptr);
        for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(block[i], 0) << bytes << " bytes, at " << i;
        arena.release(block);
    }
}

}  // namespace
}  // namespace trevok::testing
