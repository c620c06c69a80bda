#include "cpu/FreeRanges.h"

#include <algorithm>
#include <bit>

namespace trevok {

namespace {
uintptr_t roundUp(uintptr_t value, size_t to) { return (value + to - 1) & ~uintptr_t(to - 1); }

// A node of the size index kept from its last removal for the next addition,
// so that splitting and merging ranges allocates nothing.
template <typename Node, typename Value>
void reuseOrMake(Node& spare, const Value& value) {
    if (spare.empty()) {
        std::set<Value> maker{value};
        spare = maker.extract(maker.begin());
    } else {
        spare.value() = value;
    }
}

template <typename Node>
void keepSpare(Node& spare, Node removed) {
    if (spare.empty()) spare = std::move(removed);
}
}  // namespace

std::optional<uintptr_t> FreeRanges::take(size_t length, size_t alignment) {
    const std::optional<Range> fit = smallestFit(length, alignment);
    if (!fit) return std::nullopt;
    const auto [rangeLength, start] = *fit;
    const uintptr_t aligned = roundUp(start, alignment);
    const size_t padding = aligned - start;
    const size_t tail = rangeLength - padding - length;
    if (fit == top_) {
        // The top range keeps what is left of it; no table changes.
        top_ = tail ? Range{tail, aligned + length} : Range{0, 0};
        if (padding) place(start, padding);
        return aligned;
    }
    const uintptr_t end = start + rangeLength;
    // The range's entries are rewritten where they stay (the padding keeps
    // its start, the tail its end) rather than removed and added again.
    removeBySize(start, rangeLength);
    if (padding) {
        lengthAt_.put(start, padding);
        startOf_.put(aligned, start);
        addBySize(start, padding);
    } else {
        lengthAt_.erase(start);
    }
    if (tail) {
        lengthAt_.put(aligned + length, tail);
        startOf_.put(end, aligned + length);
        addBySize(aligned + length, tail);
    } else {
        startOf_.erase(end);
    }
    return aligned;
}

// Best fit, the lowest address among equal sizes: long-lived blocks settle
// low and the large ranges stay whole. Since every range starts on a granule,
// one of length + alignment - kGranule always fits; a few smaller ones are
// tried first in case their start happens to be aligned.
std::optional<FreeRanges::Range> FreeRanges::smallestFit(size_t length, size_t alignment) const {
    constexpr int kAlignedProbes = 8;
    auto fits = [&](const Range& range) {
        return range.first >= length &&
               range.first - length >= roundUp(range.second, alignment) - range.second;
    };
    std::optional<Range> best;
    Cursor at = firstFrom(length);
    int probe = 0;
    for (; !atEnd(at) && probe < kAlignedProbes && !best; advance(at), ++probe)
        if (fits(rangeAt(at))) best = rangeAt(at);
    // Past the probes, only a range that fits at any alignment is looked for
    // (when ranges were left unprobed at all).
    if (!best && !atEnd(at) && length <= SIZE_MAX - alignment) {
        at = firstFrom(length + alignment - kGranule);
        if (!atEnd(at) && fits(rangeAt(at))) best = rangeAt(at);
    }
    // The top range stands in the same order as the others.
    if (top_.first && fits(top_) && (!best || top_ < *best)) best = top_;
    return best;
}

FreeRanges::Cursor FreeRanges::firstFrom(size_t length) const {
    Cursor at{kClasses, {}, large_.end()};
    if (length <= kSmallLimit) {
        at.lengthClass = firstClassFrom((length + kGranule - 1) / kGranule);
        if (at.lengthClass < kClasses) {
            at.small = small_[at.lengthClass].begin();
            return at;
        }
    }
    at.large = large_.lower_bound({length, 0});
    return at;
}

FreeRanges::Range FreeRanges::rangeAt(const Cursor& at) const {
    if (at.lengthClass < kClasses) return {at.lengthClass * kGranule, *at.small};
    return *at.large;
}

void FreeRanges::advance(Cursor& at) const {
    if (at.lengthClass == kClasses) {
        ++at.large;
        return;
    }
    if (++at.small != small_[at.lengthClass].end()) return;
    at.lengthClass = firstClassFrom(at.lengthClass + 1);
    if (at.lengthClass < kClasses) at.small = small_[at.lengthClass].begin();
    else at.large = large_.begin();
}

// The first class from `lengthClass` on that holds a range, or kClasses.
size_t FreeRanges::firstClassFrom(size_t lengthClass) const {
    for (size_t word = lengthClass / kWordBits; word < occupied_.size(); ++word) {
        uint64_t bits = occupied_[word];
        if (word == lengthClass / kWordBits) bits &= ~uint64_t{0} << (lengthClass % kWordBits);
        if (bits) return word * kWordBits + static_cast<size_t>(std::countr_zero(bits));
    }
    return kClasses;
}

void FreeRanges::give(uintptr_t start, size_t length) {
    if (!length) return;
    uintptr_t end = start + length;
    if (top_.first && end == top_.second) {
        end += top_.first;
        top_ = {0, 0};
    } else if (const size_t* nextLength = lengthAt_.find(end)) {
        const size_t merged = *nextLength;
        remove(end, merged);
        end += merged;
    }
    if (top_.first && start == top_.second + top_.first) {
        start = top_.second;
        top_ = {0, 0};
    } else if (const uintptr_t* previousStart = startOf_.find(start)) {
        const uintptr_t previous = *previousStart;
        remove(previous, start - previous);
        start = previous;
    }
    if (end > limit_) {
        // A range beyond every other: the old top range is one of the rest.
        if (top_.first) index(top_.second, top_.first);
        top_ = {0, 0};
        limit_ = end;
    }
    place(start, end - start);
}

void FreeRanges::place(uintptr_t start, size_t length) {
    if (start + length == limit_) {
        top_ = {length, start};
    } else {
        index(start, length);
    }
}

void FreeRanges::index(uintptr_t start, size_t length) {
    lengthAt_.put(start, length);
    startOf_.put(start + length, start);
    addBySize(start, length);
}

void FreeRanges::remove(uintptr_t start, size_t length) {
    lengthAt_.erase(start);
    startOf_.erase(start + length);
    removeBySize(start, length);
}

void FreeRanges::addBySize(uintptr_t start, size_t length) {
    if (length > kSmallLimit) {
        reuseOrMake(spareLarge_, Range{length, start});
        large_.insert(std::move(spareLarge_));
        return;
    }
    const size_t lengthClass = length / kGranule;
    reuseOrMake(spareSmall_, start);
    small_[lengthClass].insert(std::move(spareSmall_));
    occupied_[lengthClass / kWordBits] |= uint64_t{1} << (lengthClass % kWordBits);
}

void FreeRanges::removeBySize(uintptr_t start, size_t length) {
    if (length > kSmallLimit) {
        keepSpare(spareLarge_, large_.extract(Range{length, start}));
        return;
    }
    const size_t lengthClass = length / kGranule;
    keepSpare(spareSmall_, small_[lengthClass].extract(start));
    if (small_[lengthClass].empty())
        occupied_[lengthClass / kWordBits] &= ~(uint64_t{1} << (lengthClass % kWordBits));
}

}  // namespace trevok
