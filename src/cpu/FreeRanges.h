// The free ranges of an address range, for an allocator that keeps its
// bookkeeping outside the memory it hands out. A take finds the smallest
// range that fits (the lowest among equal ones); a give merges the range
// with its free neighbours.
//
// Ranges are found by their start and by their end in hash tables, so
// merging costs O(1). By size they are kept in classes: one per length up to
// kSmallLimit, each ordered by address, with a bitmap of the classes that
// hold any, and one set ordered by (length, start) for the larger ones. A
// take of a small length with many small gaps of other sizes about therefore
// skips them all in a few bitmap words instead of walking a tree of them.
// The top range, the free one that reaches the highest end ever given, is
// kept apart: most blocks are carved from it and given back next to it, and
// it then changes in place without touching the tables.
#pragma once

#include "cpu/AddressTable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>

namespace trevok {

class FreeRanges {
public:
    // Every start and length handed in is a multiple of kGranule.
    static constexpr size_t kGranule = 16;
    // Ranges up to this length are kept in classes of one length each.
    static constexpr size_t kSmallLimit = 4096;

    // The start of `length` bytes aligned to `alignment` (a power of two, at
    // least kGranule), or nothing when no range has room.
    std::optional<uintptr_t> take(size_t length, size_t alignment);
    // Gives back a range that was taken, or adds one never seen.
    void give(uintptr_t start, size_t length);

    size_t count() const { return lengthAt_.size() + (top_.first ? 1 : 0); }

private:
    static constexpr size_t kClasses = kSmallLimit / kGranule + 1;  // by length / kGranule
    static constexpr size_t kWordBits = 64;

    using Range = std::pair<size_t, uintptr_t>;  // (length, start)
    // A place in the (length, start) order: a small class and a start in
    // it, or the set of large ranges.
    struct Cursor {
        size_t lengthClass;  // kClasses for the large ones
        std::set<uintptr_t>::const_iterator small;
        std::set<Range>::const_iterator large;
    };

    std::optional<Range> smallestFit(size_t length, size_t alignment) const;
    Cursor firstFrom(size_t length) const;
    bool atEnd(const Cursor& at) const {
        return at.lengthClass == kClasses && at.large == large_.end();
    }
    Range rangeAt(const Cursor& at) const;
    void advance(Cursor& at) const;
    size_t firstClassFrom(size_t lengthClass) const;

    // The index by size; the tables by start and end are kept by the callers.
    void addBySize(uintptr_t start, size_t length);
    void removeBySize(uintptr_t start, size_t length);
    // Records a free range in the tables, or as the top range.
    void place(uintptr_t start, size_t length);
    void index(uintptr_t start, size_t length);
    // A free range taken whole out of the tables (not the top range).
    void remove(uintptr_t start, size_t length);

    AddressTable<size_t> lengthAt_;    // start -> length
    AddressTable<uintptr_t> startOf_;  // end -> start
    std::array<std::set<uintptr_t>, kClasses> small_;
    std::array<uint64_t, (kClasses + kWordBits - 1) / kWordBits> occupied_{};
    std::set<Range> large_;
    Range top_{0, 0};      // (length, start); length 0 when there is none
    uintptr_t limit_ = 0;  // the highest end of any range given
    std::set<uintptr_t>::node_type spareSmall_;
    std::set<Range>::node_type spareLarge_;
};

}  // namespace trevok
