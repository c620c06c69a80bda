// A block of pixels in one pixel format: the plain-memory stand-in for a
// display surface. Colour fills and rectangle copies (with an optional source
// colour key on native values) are the blitter's two operations.
#pragma once

#include "graphics/PixelFormat.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace trevok {

// (left, top, right, bottom); right and bottom exclusive.
struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;

    bool empty() const { return left >= right || top >= bottom; }
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool contains(int32_t x, int32_t y) const {
        return x >= left && x < right && y >= top && y < bottom;
    }
    Rect intersect(const Rect& o) const {
        return Rect{left > o.left ? left : o.left, top > o.top ? top : o.top,
                    right < o.right ? right : o.right, bottom < o.bottom ? bottom : o.bottom};
    }
    bool operator==(const Rect&) const = default;
};

class Surface {
public:
    // Null when the size is not positive or the memory cannot be had.
    static std::shared_ptr<Surface> create(int32_t width, int32_t height,
                                           const PixelFormat& format);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t pitch() const { return pitch_; }
    const PixelFormat& format() const { return format_; }
    uint8_t* bits() { return pixels_.data(); }
    const uint8_t* bits() const { return pixels_.data(); }
    uint8_t* pixelAt(int32_t x, int32_t y) {
        return pixels_.data() + static_cast<size_t>(y) * pitch_ +
               static_cast<size_t>(x) * format_.bytesPerPixel;
    }

    // r must lie inside the surface.
    void fill(const Rect& r, uint32_t native);
    // Copies src's rectangle at (sx, sy) to (dx, dy); same format, both
    // rectangles inside their surfaces. With a key, source pixels whose
    // native value equals it are left out.
    void copyFrom(const Surface& src, int32_t sx, int32_t sy, int32_t width, int32_t height,
                  int32_t dx, int32_t dy, const uint32_t* key);

    Surface(int32_t width, int32_t height, int32_t pitch, const PixelFormat& format);

private:
    int32_t width_, height_, pitch_;
    PixelFormat format_;
    std::vector<uint8_t> pixels_;
};

}  // namespace trevok
