// The guest arena's free-range index: best fit, alignment, and coalescing
// with both neighbours.
#include "cpu/FreeRanges.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace trevok::testing
