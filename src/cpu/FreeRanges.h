// The free ranges of an address range, for an allocator that keeps its
// bookkeeping outside the memory it hands out. Each range is indexed twice:
// by address, where giving a range back merges it with its neighbours, and
// by size, where taking finds the smallest range that fits. Both are
// O(log n) in the number of free ranges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace trevok {

class FreeRanges {
public:
    // Every start and length handed in is a multiple of kGranule.
    static constexpr size_t kGranule = 16;

    // The start of `length` bytes aligned to `alignment` (a power of two, at
    // least kGranule), or nothing when no range has room.
    std::optional<uintptr_t> take(size_t length, size_t alignment);
    // Gives back a range that was taken, or adds one never seen.
    void give(uintptr_t start, size_t length);

    size_t count() const { return byAddress_.size(); }

private:
    using ByAddress = std::map<uintptr_t, size_t>;          // start -> length
    using BySize = std::set<std::pair<size_t, uintptr_t>>;  // (length, start)

    BySize::const_iterator smallestFit(size_t length, size_t alignment) const;
    void insert(uintptr_t start, size_t length);
    ByAddress::iterator erase(ByAddress::iterator range);

    ByAddress byAddress_;
    BySize bySize_;
};

}  // namespace trevok
