#include "cpu/FreeRanges.h"

namespace trevok {

namespace {
uintptr_t roundUp(uintptr_t value, size_t to) { return (value + to - 1) & ~uintptr_t(to - 1); }
}  // namespace

std::optional<uintptr_t> FreeRanges::take(size_t length, size_t alignment) {
    auto fit = smallestFit(length, alignment);
    if (fit == bySize_.end()) return std::nullopt;
    const auto [rangeLength, start] = *fit;
    const uintptr_t aligned = roundUp(start, alignment);
    const size_t padding = aligned - start;
    erase(byAddress_.find(start));
    if (padding) insert(start, padding);
    if (size_t tail = rangeLength - padding - length) insert(aligned + length, tail);
    return aligned;
}

// Best fit, the lowest address among equal sizes: long-lived blocks settle
// low and the large ranges stay whole. Since every range starts on a granule,
// one of length + alignment - kGranule always fits; a few smaller ones are
// tried first in case their start happens to be aligned.
FreeRanges::BySize::const_iterator FreeRanges::smallestFit(size_t length, size_t alignment) const {
    constexpr int kAlignedProbes = 8;
    auto fits = [&](const std::pair<size_t, uintptr_t>& range) {
        return range.first - length >= roundUp(range.second, alignment) - range.second;
    };
    auto it = bySize_.lower_bound({length, 0});
    for (int probe = 0; it != bySize_.end() && probe < kAlignedProbes; ++it, ++probe)
        if (fits(*it)) return it;
    if (length > SIZE_MAX - alignment) return bySize_.end();
    it = bySize_.lower_bound({length + alignment - kGranule, 0});
    return it != bySize_.end() && fits(*it) ? it : bySize_.end();
}

void FreeRanges::give(uintptr_t start, size_t length) {
    if (!length) return;
    auto next = byAddress_.lower_bound(start);
    if (next != byAddress_.end() && start + length == next->first) {
        length += next->second;
        next = erase(next);
    }
    if (next != byAddress_.begin()) {
        auto previous = std::prev(next);
        if (previous->first + previous->second == start) {
            start = previous->first;
            length += previous->second;
            erase(previous);
        }
    }
    insert(start, length);
}

void FreeRanges::insert(uintptr_t start, size_t length) {
    byAddress_.emplace(start, length);
    bySize_.emplace(length, start);
}

FreeRanges::ByAddress::iterator FreeRanges::erase(ByAddress::iterator range) {
    bySize_.erase({range->second, range->first});
    return byAddress_.erase(range);
}

}  // namespace trevok
