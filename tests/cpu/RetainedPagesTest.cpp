// The pages of released large blocks that the arena keeps: within their
// limits, oldest given back first, and never a page of memory handed out
// again since.
#include "cpu/GuestArena.h"
#include "cpu/RetainedPages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace trevok::testing {
namespace {

constexpr uintptr_t kBase = 0x10000000;
constexpr size_t kMiB = size_t{1} << 20;

struct Discarded {
    std::vector<std::pair<uintptr_t, size_t>> ranges;
    RetainedPages::Discard record() {
        return [this](uintptr_t start, size_t bytes) { ranges.emplace_back(start, bytes); };
    }
};

TEST(RetainedPages, KeepsRecentBlocksAndGivesBackTheOldestBeyondTheLimits) {
    Discarded discarded;
    RetainedPages pages(discarded.record());
    for (size_t k = 0; k < RetainedPages::kMaxRanges; ++k) pages.keep(kBase + k * 2 * kMiB, kMiB);
    EXPECT_TRUE(discarded.ranges.empty());
    pages.keep(kBase + 100 * kMiB, kMiB);  // one range too many: the first goes back
    ASSERT_EQ(discarded.ranges.size(), 1u);
    EXPECT_EQ(discarded.ranges[0], std::make_pair(kBase, kMiB));

    pages.keep(kBase + 200 * kMiB, RetainedPages::kMaxBytes);  // too many bytes: older ones go
    EXPECT_EQ(pages.bytes(), RetainedPages::kMaxBytes);
    EXPECT_EQ(discarded.ranges.size(), 1u + RetainedPages::kMaxRanges);

    pages.keep(kBase + 400 * kMiB, RetainedPages::kMaxBytes + 4096);  // alone too large
    EXPECT_EQ(discarded.ranges.back(),
              std::make_pair(kBase + 400 * kMiB, RetainedPages::kMaxBytes + 4096));
}

TEST(RetainedPages, MemoryHandedOutAgainIsNeverGivenBack) {
    Discarded discarded;
    RetainedPages pages(discarded.record());
    pages.keep(kBase, 2 * kMiB);
    // A block in the middle, not on page boundaries: the pages it shares
    // with what stays kept are not given back either.
    pages.taken(kBase + kMiB + 16, kBase + kMiB + 4096 + 32);
    EXPECT_EQ(pages.bytes(), 2 * kMiB - (4096 + 16));
    pages.keep(kBase + 64 * kMiB, RetainedPages::kMaxBytes);  // all older ranges go back
    ASSERT_EQ(discarded.ranges.size(), 2u);
    EXPECT_EQ(discarded.ranges[0], std::make_pair(kBase, kMiB));
    EXPECT_EQ(discarded.ranges[1], std::make_pair(kBase + kMiB + 2 * 4096, kMiB - 2 * 4096));
    pages.taken(kBase, kBase + 128 * kMiB);  // everything handed out: nothing left to give back
    EXPECT_EQ(pages.bytes(), 0u);
    pages.keep(kBase + 512 * kMiB, RetainedPages::kMaxBytes);
    EXPECT_EQ(discarded.ranges.size(), 2u);
}

// A large block released and sized again comes back zeroed, though the
// pages it may be made of were kept with what was written there.
TEST(RetainedPages, TheArenaClearsAKeptBlockItHandsOutAgain) {
    GuestArena& arena = GuestArena::instance();
    const size_t bytes = 4 * kMiB;
    auto* block = static_cast<uint8_t*>(arena.allocate(bytes));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xAB, bytes);
    arena.release(block);
    auto* again = static_cast<uint8_t*>(arena.allocate(bytes));
    ASSERT_NE(again, nullptr);
    for (size_t at = 0; at < bytes; at += 4096) ASSERT_EQ(again[at], 0) << at;
    arena.release(again);
}

}  // namespace
}  // namespace trevok::testing
