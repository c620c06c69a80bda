// Pixel-exact collisions on one-bit masks: a row of a canvas's mask holds
// maskWords 32-bit words, the leftmost pixel of each word in its top bit.
// A bit is set where the pixel's colour differs from the mask colour.
#include "graphics/Canvas.h"

#include <algorithm>

namespace trevok {

namespace {
// The n + 1 highest bits of a word.
inline uint32_t highBits(int32_t n) { return n >= 31 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> (n + 1)); }
// The 32 - n lowest bits of a word.
inline uint32_t lowBitsFrom(int32_t n) { return 0xFFFFFFFFu >> n; }

}  // namespace

void Canvas::ensureCollisionMask() {
    if (hasCollisionMask()) return;
    collisionMask_.assign(static_cast<size_t>(maskWords_) * height(), 0);
    refreshMask(bounds_);
}

void Canvas::refreshMask(const Rect& area) {
    if (!hasCollisionMask()) return;
    const Rect r = area.intersect(bounds_);
    if (r.empty()) return;
    // Comparing native values without alpha is comparing the low 24 bits of
    // the colours, because every channel converts one to one.
    const uint32_t colourBits = format_.mask[1] | format_.mask[2] | format_.mask[3];
    const uint32_t key = maskColor_ & colourBits;
    const int32_t bpp = format_.bytesPerPixel;
    lock();
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint32_t* row = collisionMask_.data() + static_cast<size_t>(y) * maskWords_;
        for (int32_t word = r.left / 32; word <= (r.right - 1) / 32; ++word) {
            const int32_t first = word * 32;
            const int32_t end = std::min(first + 32, width());
            const uint8_t* p = pixel(first, y);
            uint32_t bits = 0;
            for (int32_t x = first; x < end; ++x, p += bpp)
                if ((format_.loadNative(p) & colourBits) != key) bits |= 0x80000000u >> (x - first);
            row[word] = bits;
        }
    }
    unlock();
}

bool Canvas::collide(int32_t x, int32_t y, Canvas& b, int32_t otherX, int32_t otherY,
                     bool rectOnly) {
    // Wide arithmetic for the rectangle test; once they overlap, B's place
    // relative to A is small.
    const int64_t ax64 = int64_t{x} - handleX_, ay64 = int64_t{y} - handleY_;
    const int64_t bx64 = int64_t{otherX} - b.handleX_, by64 = int64_t{otherY} - b.handleY_;
    if (bx64 >= ax64 + width() || ax64 >= bx64 + b.width() || by64 >= ay64 + height() ||
        ay64 >= by64 + b.height())
        return false;
    if (rectOnly) return true;
    const int32_t ax = 0, ay = 0;
    const int32_t bx = static_cast<int32_t>(bx64 - ax64), by = static_cast<int32_t>(by64 - ay64);
    ensureCollisionMask();
    b.ensureCollisionMask();

    const bool aIsLeft = ax <= bx;
    Canvas& left = aIsLeft ? *this : b;
    Canvas& right = aIsLeft ? b : *this;
    const int32_t lx = aIsLeft ? ax : bx, ly = aIsLeft ? ay : by;
    const int32_t rx = aIsLeft ? bx : ax, ry = aIsLeft ? by : ay;
    const int32_t xEnd = std::min(lx + left.width(), rx + right.width());
    const int32_t yStart = std::max(ay, by), yEnd = std::min(ay + height(), by + b.height());

    const int32_t s = rx - lx;            // right's column 0 in left's columns
    const int32_t lastL = xEnd - 1 - lx;  // last overlap column, in left's columns
    const int32_t firstWord = s / 32, lastWord = lastL / 32;
    const int32_t sh = s % 32;
    const uint32_t lastMask = highBits(lastL % 32);
    for (int32_t yy = yStart; yy < yEnd; ++yy) {
        const uint32_t* lrow =
            left.collisionMask_.data() + static_cast<size_t>(yy - ly) * left.maskWords_;
        const uint32_t* rrow =
            right.collisionMask_.data() + static_cast<size_t>(yy - ry) * right.maskWords_;
        uint32_t carry = 0;
        for (int32_t w = firstWord, i = 0; w <= lastWord; ++w, ++i) {
            const uint32_t word = i < right.maskWords_ ? rrow[i] : 0;
            uint32_t shifted = sh ? (word >> sh) | carry : word;
            carry = sh ? word << (32 - sh) : 0;
            if (w == lastWord) shifted &= lastMask;
            if (shifted & lrow[w]) return true;
        }
    }
    return false;
}

bool Canvas::rectCollide(int32_t x, int32_t y, int32_t rectX, int32_t rectY, int32_t rw, int32_t rh,
                         bool rectOnly) {
    const int64_t ax64 = int64_t{x} - handleX_, ay64 = int64_t{y} - handleY_;
    if (ax64 + width() <= rectX || ax64 >= int64_t{rectX} + rw || ay64 + height() <= rectY ||
        ay64 >= int64_t{rectY} + rh)
        return false;
    if (rectOnly) return true;
    // They overlap: the overlap in A's columns and rows is small.
    const int64_t ax = ax64, ay = ay64, rx = rectX, ry = rectY;
    ensureCollisionMask();
    const int32_t c0 = static_cast<int32_t>(std::max(ax, rx) - ax);
    const int32_t c1 = static_cast<int32_t>(std::min(ax + width(), rx + rw) - ax - 1);
    const int32_t r0 = static_cast<int32_t>(std::max(ay, ry) - ay);
    const int32_t r1 = static_cast<int32_t>(std::min(ay + height(), ry + rh) - ay - 1);
    const int32_t w0 = c0 / 32, w1 = c1 / 32;
    const uint32_t firstMask = lowBitsFrom(c0 % 32), lastMask = highBits(c1 % 32);
    for (int32_t row = r0; row <= r1; ++row) {
        const uint32_t* words = collisionMask_.data() + static_cast<size_t>(row) * maskWords_;
        if (w0 == w1) {
            if (words[w0] & firstMask & lastMask) return true;
            continue;
        }
        if (words[w0] & firstMask) return true;
        for (int32_t w = w0 + 1; w < w1; ++w)
            if (words[w]) return true;
        if (words[w1] & lastMask) return true;
    }
    return false;
}

}  // namespace trevok
