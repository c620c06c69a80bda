/*
 * Holds a rectangle of pixels in one byte vector, zeroed at the start, and offers two block
 * operations on it. create is the checked way in: it limits the size, rounds the row length up to
 * the pitch and turns a failed allocation into null. fill and copyFrom then reach pixels by byte
 * offset, y times pitch plus x times bytes per pixel, and choose a row helper by pixel size.
 * Neither of them clips, so a rectangle has to be cut to the surface beforehand.
 */
#include "graphics/Surface.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace trevok {

namespace {
// Beyond this a canvas is refused rather than risking the process.
constexpr int64_t kMaxSurfaceBytes = int64_t{1} << 30;
// At four bytes a pixel the longest row is 32768 * 4 = 131072 bytes, so the int32_t pitch
// arithmetic in create stays far from overflow.
constexpr int32_t kMaxSide = 32768;

// One row is filled pixel by pixel; the others are copies of it, which the
// C library moves at memory speed.
template <typename T>
__attribute__((optimize("O3"))) void fillRow(uint8_t* row, int32_t width, T value) {
    T* p = reinterpret_cast<T*>(row);
    for (int32_t x = 0; x < width; ++x) p[x] = value;
}

void fillRow24(uint8_t* p, int32_t width, uint32_t value) {
    const uint8_t b0 = static_cast<uint8_t>(value), b1 = static_cast<uint8_t>(value >> 8),
                  b2 = static_cast<uint8_t>(value >> 16);
    for (int32_t x = 0; x < width; ++x, p += 3) {
        p[0] = b0;
        p[1] = b1;
        p[2] = b2;
    }
}

// Starts at row 1, so a height of 1 copies nothing. Each row moves rowBytes, not the whole pitch,
// which leaves pixels beside the rectangle alone.
void copyFirstRow(uint8_t* first, int32_t pitch, size_t rowBytes, int32_t height) {
    for (int32_t y = 1; y < height; ++y)
        std::memcpy(first + static_cast<size_t>(y) * pitch, first, rowBytes);
}

// The keyed copy is written as a select, so the compiler can vectorise it.
template <typename T>
__attribute__((optimize("O3"))) void copyKeyedRow(T* __restrict dst, const T* __restrict src,
                                                  int32_t width, T key) {
    // A keyed pixel is still written, with its own old value. __restrict promises rows that do not
    // overlap; within one surface copyFrom keeps that promise through its staging row.
    for (int32_t x = 0; x < width; ++x) {
        T s = src[x];
        dst[x] = s == key ? dst[x] : s;
    }
}

void copyKeyedRow24(uint8_t* dst, const uint8_t* src, int32_t width, uint32_t key) {
    for (int32_t x = 0; x < width; ++x, dst += 3, src += 3) {
        // Put together low byte first, the order fillRow24 writes, so the key is compared as a
        // 24-bit value.
        uint32_t s = uint32_t(src[0]) | uint32_t(src[1]) << 8 | uint32_t(src[2]) << 16;
        if (s == key) continue;
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
    }
}
}  // namespace

Surface::Surface(int32_t width, int32_t height, int32_t pitch, const PixelFormat& format)
    : width_(width),
      height_(height),
      pitch_(pitch),
      format_(format),
      pixels_(static_cast<size_t>(pitch) * static_cast<size_t>(height)) {}

std::shared_ptr<Surface> Surface::create(int32_t width, int32_t height, const PixelFormat& format) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
    // Rows start on 4-byte boundaries, as display surfaces do.
    int32_t pitch = (width * format.bytesPerPixel + 3) & ~3;
    // Computed in 64 bits: 32768 rows of 131072 bytes pass the side limits but make 4 GiB. Exactly
    // 1 GiB is still accepted.
    if (int64_t{pitch} * height > kMaxSurfaceBytes) return nullptr;
    try {
        return std::make_shared<Surface>(width, height, pitch, format);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void Surface::fill(const Rect& r, uint32_t native) {
    if (r.empty()) return;
    uint8_t* first = pixelAt(r.left, r.top);
    const int32_t bpp = format_.bytesPerPixel;
    const size_t rowBytes = static_cast<size_t>(r.width()) * bpp;
    // A value of one repeated byte (black, white) is a plain memset, and
    // whole rows are one block.
    const uint8_t low = static_cast<uint8_t>(native);
    // For two bytes, 0xFFFF has the low byte 0xFF, and 0xFF * 0x0101 gives 0xFFFF back; 0x1234
    // gives 0x3434, differs, and goes on to the pixel loop.
    const uint32_t repeated = low * (bpp == 2 ? 0x0101u : bpp == 3 ? 0x010101u : 0x01010101u);
    if (native == repeated) {
        // A single block needs rows without a gap between them. Five 3-byte pixels take 15 bytes
        // in a pitch of 16, so even a full-width fill there goes row by row.
        if (static_cast<int32_t>(rowBytes) == pitch_) {
            std::memset(first, low, rowBytes * r.height());
        } else {
            for (int32_t y = 0; y < r.height(); ++y)
                std::memset(first + static_cast<size_t>(y) * pitch_, low, rowBytes);
        }
        return;
    }
    switch (bpp) {
        case 2: fillRow<uint16_t>(first, r.width(), static_cast<uint16_t>(native)); break;
        case 3: fillRow24(first, r.width(), native); break;
        default: fillRow<uint32_t>(first, r.width(), native); break;
    }
    copyFirstRow(first, pitch_, rowBytes, r.height());
}

void Surface::copyFrom(const Surface& src, int32_t sx, int32_t sy, int32_t width, int32_t height,
                       int32_t dx, int32_t dy, const uint32_t* key) {
    if (width <= 0 || height <= 0) return;
    const int32_t bpp = format_.bytesPerPixel;
    const size_t rowBytes = static_cast<size_t>(width) * bpp;
    const uint8_t* from =
        src.bits() + static_cast<size_t>(sy) * src.pitch_ + static_cast<size_t>(sx) * bpp;
    uint8_t* to = pixelAt(dx, dy);
    // Copying within one surface may overlap: walk rows bottom-up when the
    // destination lies below the source.
    int32_t step = 1, row = 0;
    // Moving four rows from sy 0 to dy 1 visits rows 3, 2, 1, 0; top-down, row 1 would be
    // overwritten before it was read. With equal sy and dy any order works, as memmove handles
    // overlap inside a row.
    if (&src == this && dy > sy) {
        step = -1;
        row = height - 1;
    }
    std::vector<uint8_t> staging;
    // A keyed copy within one surface reads from a private copy of the row, since source and
    // destination may share pixels and the keyed helpers do not allow for that.
    if (key && &src == this) staging.resize(rowBytes);
    for (int32_t n = 0; n < height; ++n, row += step) {
        const uint8_t* s = from + static_cast<size_t>(row) * src.pitch_;
        if (!staging.empty())
            s = static_cast<const uint8_t*>(std::memcpy(staging.data(), s, rowBytes));
        uint8_t* d = to + static_cast<size_t>(row) * pitch_;
        if (!key) {
            std::memmove(d, s, rowBytes);
        } else if (bpp == 2) {
            copyKeyedRow<uint16_t>(reinterpret_cast<uint16_t*>(d),
                                   reinterpret_cast<const uint16_t*>(s), width,
                                   static_cast<uint16_t>(*key));
        } else if (bpp == 3) {
            copyKeyedRow24(d, s, width, *key);
        } else {
            copyKeyedRow<uint32_t>(reinterpret_cast<uint32_t*>(d),
                                   reinterpret_cast<const uint32_t*>(s), width, *key);
        }
    }
}

}  // namespace trevok
