#include "graphics/OpaqueSpans.h"

#include <algorithm>
#include <cstring>

namespace trevok {

namespace {
// Shorter runs on average cost more in per-run overhead than the vectorised
// keyed copy spends on the whole row.
constexpr size_t kMinAverageRun = 4;

// The keyed copy's own test of a pixel against the key, per pixel size.
template <int Bpp>
bool keyed(const uint8_t* p, uint32_t key) {
    if constexpr (Bpp == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v == static_cast<uint16_t>(key);
    } else if constexpr (Bpp == 3) {
        return (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16) == key;
    } else {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v == key;
    }
}

template <int Bpp, typename Span>
void scanRow(const uint8_t* row, int32_t width, uint32_t key, std::vector<Span>& out) {
    int32_t x = 0;
    while (x < width) {
        while (x < width && keyed<Bpp>(row + static_cast<size_t>(x) * Bpp, key)) ++x;
        const int32_t begin = x;
        while (x < width && !keyed<Bpp>(row + static_cast<size_t>(x) * Bpp, key)) ++x;
        if (x > begin) out.push_back({begin, x});
    }
}
}  // namespace

const OpaqueSpans* OpaqueSpans::forBlit(const Surface& surface, uint32_t key, int32_t modCount) {
    const State now{&surface, key, modCount};
    if (builtFor(now)) return worthUsing_ ? this : nullptr;
    if (!hasSeen_ || seen_ != now) {
        seen_ = now;
        hasSeen_ = true;
        return nullptr;
    }
    state_ = now;
    build(surface, key);
    return worthUsing_ ? this : nullptr;
}

// Keeps the memory: a canvas forgotten once is usually built again.
void OpaqueSpans::forget() { built_ = hasSeen_ = false; }

void OpaqueSpans::build(const Surface& surface, uint32_t key) {
    const int32_t bpp = surface.format().bytesPerPixel;
    rowStart_.resize(static_cast<size_t>(surface.height()) + 1);
    spans_.clear();
    size_t opaque = 0;
    for (int32_t y = 0; y < surface.height(); ++y) {
        rowStart_[y] = static_cast<uint32_t>(spans_.size());
        const uint8_t* row = surface.bits() + static_cast<size_t>(y) * surface.pitch();
        const size_t before = spans_.size();
        switch (bpp) {
            case 2: scanRow<2>(row, surface.width(), key, spans_); break;
            case 3: scanRow<3>(row, surface.width(), key, spans_); break;
            default: scanRow<4>(row, surface.width(), key, spans_); break;
        }
        for (size_t i = before; i < spans_.size(); ++i) opaque += spans_[i].end - spans_[i].begin;
    }
    rowStart_[surface.height()] = static_cast<uint32_t>(spans_.size());
    worthUsing_ = opaque >= kMinAverageRun * spans_.size();
    built_ = true;
}

namespace {
// Runs are short (a sprite's width at most): a few unaligned 16-byte moves,
// the last one overlapping the one before, beat a call to memcpy per run and
// a loop with a tail of single pixels.
inline void copyBytes(uint8_t* __restrict to, const uint8_t* __restrict from, size_t bytes) {
    if (bytes >= 16) {
        for (size_t at = 0; at + 16 < bytes; at += 16) std::memcpy(to + at, from + at, 16);
        std::memcpy(to + bytes - 16, from + bytes - 16, 16);
    } else if (bytes >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + bytes - 8, from + bytes - 8, 8);
    } else if (bytes >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + bytes - 4, from + bytes - 4, 4);
    } else {
        for (size_t i = 0; i < bytes; ++i) to[i] = from[i];
    }
}
}  // namespace

template <size_t Bpp>
void OpaqueSpans::copyRows(const Surface& src, const Rect& s, Surface& dst, int32_t dx,
                           int32_t dy) const {
    const size_t srcPitch = static_cast<size_t>(src.pitch()),
                 dstPitch = static_cast<size_t>(dst.pitch());
    const uint8_t* from = src.bits() + static_cast<size_t>(s.top) * srcPitch;
    // Column c of the source lands at dstRow + (c - s.left) * Bpp.
    uint8_t* dstRow = dst.pixelAt(dx, dy);
    const Span* const spans = spans_.data();
    const uint32_t* const starts = rowStart_.data();
    const int32_t left = s.left, right = s.right;
    if (left == 0 && right == src.width()) {
        // Whole rows: every run is copied as it is.
        for (int32_t y = s.top; y < s.bottom; ++y, from += srcPitch, dstRow += dstPitch) {
            const Span* end = spans + starts[y + 1];
            for (const Span* span = spans + starts[y]; span != end; ++span) {
                const size_t at = static_cast<size_t>(span->begin) * Bpp;
                copyBytes(dstRow + at, from + at,
                          static_cast<size_t>(span->end - span->begin) * Bpp);
            }
        }
        return;
    }
    for (int32_t y = s.top; y < s.bottom; ++y, from += srcPitch, dstRow += dstPitch) {
        const Span* end = spans + starts[y + 1];
        for (const Span* span = spans + starts[y]; span != end && span->begin < right; ++span) {
            const int32_t begin = std::max(span->begin, left), stop = std::min(span->end, right);
            if (begin < stop)
                copyBytes(dstRow + static_cast<size_t>(begin - left) * Bpp,
                          from + static_cast<size_t>(begin) * Bpp,
                          static_cast<size_t>(stop - begin) * Bpp);
        }
    }
}

void OpaqueSpans::copy(const Surface& src, const Rect& s, Surface& dst, int32_t dx,
                       int32_t dy) const {
    switch (src.format().bytesPerPixel) {
        case 2: copyRows<2>(src, s, dst, dx, dy); break;
        case 3: copyRows<3>(src, s, dst, dx, dy); break;
        default: copyRows<4>(src, s, dst, dx, dy); break;
    }
}

}  // namespace trevok
