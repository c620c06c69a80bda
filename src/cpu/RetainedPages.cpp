/*
 * Holds released address ranges in a list, oldest first, and passes what exceeds the limits to the
 * discard callback. A kept release appends a range and a hand-out cuts one; both end in limit(),
 * which refreshes the byte total and the bounds that taken() tests before it calls cut().
 */
#include "cpu/RetainedPages.h"

#include <algorithm>

namespace trevok {

namespace {
constexpr uintptr_t kPage = 4096;
}

void RetainedPages::keep(uintptr_t start, size_t bytes) {
    const Range range{start, start + bytes};
    if (bytes > kMaxBytes) return giveBack(range);
    ranges_.push_back(range);
    limit();
}

void RetainedPages::cut(uintptr_t start, uintptr_t end) {
    std::vector<Range> kept;
    for (const Range& range : ranges_) {
        if (end <= range.start || start >= range.end) {
            kept.push_back(range);
            continue;
        }
        // A hand-out from the middle leaves two pieces: cutting [0x3000, 0x5000) from [0x1000,
        // 0x8000) keeps [0x1000, 0x3000) and [0x5000, 0x8000).
        if (range.start < start) kept.push_back({range.start, start});
        if (end < range.end) kept.push_back({end, range.end});
    }
    ranges_ = std::move(kept);
    // A split can push the number of ranges past kMaxRanges, so the limits apply here too.
    limit();
}

// Only the whole pages inside the range: the pages at its ends may be
// shared with blocks beside it.
void RetainedPages::giveBack(const Range& range) {
    const uintptr_t first = (range.start + kPage - 1) & ~(kPage - 1);
    const uintptr_t last = range.end & ~(kPage - 1);
    // A range inside one page, such as 0x1100 to 0x1200, gives first 0x2000 and last 0x1000;
    // without the test the size would wrap.
    if (last > first) discard_(first, last - first);
}

void RetainedPages::limit() {
    update();
    while (!ranges_.empty() && (bytes_ > kMaxBytes || ranges_.size() > kMaxRanges)) {
        giveBack(ranges_.front());
        ranges_.erase(ranges_.begin());
        update();
    }
}

void RetainedPages::update() {
    bytes_ = 0;
    low_ = UINTPTR_MAX;
    high_ = 0;
    for (const Range& range : ranges_) {
        bytes_ += range.end - range.start;
        low_ = std::min(low_, range.start);
        high_ = std::max(high_, range.end);
    }
}

}  // namespace trevok
