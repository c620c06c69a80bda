// How colours are held in a surface's pixels. Colours cross every command as
// 32-bit ARGB; a canvas keeps them in its surface's native layout. Each
// channel keeps its top bits on the way in and comes back with its low bits
// zero (no replication): red 255 in a 5-6-5 layout reads back as 248.
#pragma once

#include <cstdint>

namespace trevok {

struct PixelFormat {
    // Stores an ARGB colour at a pixel address, converted to native.
    using WriteFn = void (*)(const PixelFormat& format, uint8_t* pixel, uint32_t argb);
    // Loads the pixel at an address as ARGB.
    using ReadFn = uint32_t (*)(const PixelFormat& format, const uint8_t* pixel);

    enum Channel { kAlpha = 0, kRed = 1, kGreen = 2, kBlue = 3 };

    int32_t depth = 0;  // 16, 24 or 32
    int32_t bytesPerPixel = 0;
    uint32_t mask[4] = {};  // alpha, red, green, blue; 0 when absent
    uint32_t fill = 0;      // ORed into every colour read back
    uint8_t down[4] = {};   // (8 - channel bits) + lane
    uint8_t shift[4] = {};  // lowest set bit of the channel's mask
    WriteFn write = nullptr;
    ReadFn read = nullptr;

    // A format from its depth and channel masks (contiguous runs of at most
    // 8 bits). The accessors are chosen here, once: the common layouts get
    // routines specialised to them, any other layout the general one.
    static PixelFormat fromMasks(int32_t depth, uint32_t alphaMask, uint32_t redMask,
                                 uint32_t greenMask, uint32_t blueMask);
    static PixelFormat rgb565() { return fromMasks(16, 0, 0xF800, 0x07E0, 0x001F); }
    static PixelFormat rgb555() { return fromMasks(16, 0, 0x7C00, 0x03E0, 0x001F); }
    static PixelFormat rgb888() { return fromMasks(24, 0, 0xFF0000, 0x00FF00, 0x0000FF); }
    static PixelFormat xrgb8888() { return fromMasks(32, 0, 0xFF0000, 0x00FF00, 0x0000FF); }
    static PixelFormat argb8888() {
        return fromMasks(32, 0xFF000000u, 0xFF0000, 0x00FF00, 0x0000FF);
    }

    uint32_t toNative(uint32_t argb) const {
        uint32_t native = 0;
        for (int c = 0; c < 4; ++c) native |= ((argb >> down[c]) << shift[c]) & mask[c];
        return native;
    }
    uint32_t toARGB(uint32_t native) const {
        uint32_t argb = fill;
        for (int c = 0; c < 4; ++c) argb |= ((native & mask[c]) >> shift[c]) << down[c];
        return argb;
    }

    // The native value stored at a pixel address (2, 3 or 4 bytes).
    uint32_t loadNative(const uint8_t* pixel) const;
    void storeNative(uint8_t* pixel, uint32_t native) const;

    bool sameLayout(const PixelFormat& other) const;
};

}  // namespace trevok
