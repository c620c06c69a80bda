// Pages of released large blocks that the arena keeps for the blocks handed
// out there next, instead of giving them straight back to the kernel.
//
// A page given back costs a fault on its next first touch in each mapping
// that touches it (the arena's two views of the same memory, ArenaMemory.h);
// on a virtualised machine such as this project's that is about 10 us a page
// (20 ms for 8 MiB, per view), so a program that sizes the same large array
// again and again would pay it every time, where malloc keeps the memory of
// such blocks for reuse (its trim threshold). At most kMaxBytes in at most
// kMaxRanges ranges are kept; beyond that the oldest are given back. A kept
// range is always free memory: what is handed out again is no longer kept,
// so nothing ever discards the pages of a live block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace trevok {

class RetainedPages {
public:
    static constexpr size_t kMaxBytes = size_t{64} << 20;
    static constexpr size_t kMaxRanges = 8;

    // Gives back the pages of a page-aligned range.
    using Discard = std::function<void(uintptr_t start, size_t bytes)>;

    explicit RetainedPages(Discard discard) : discard_(std::move(discard)) {}

    // A large block was released: its pages are kept, or given back when it
    // alone exceeds the limit; older ranges go back as the limits require.
    void keep(uintptr_t start, size_t bytes);
    // [start, end) is being handed out: none of it is kept any longer.
    void taken(uintptr_t start, uintptr_t end) {
        if (end > low_ && start < high_) cut(start, end);
    }
    size_t bytes() const { return bytes_; }

private:
    struct Range {
        uintptr_t start, end;
    };

    void cut(uintptr_t start, uintptr_t end);
    void giveBack(const Range& range);
    void limit();
    void update();

    Discard discard_;
    std::vector<Range> ranges_;  // oldest first
    size_t bytes_ = 0;
    uintptr_t low_ = UINTPTR_MAX, high_ = 0;  // around all kept ranges
};

}  // namespace trevok
