/*
 * Converts colours between 32-bit ARGB and the native layouts of surfaces. PixelFormat::fromMasks
 * works out shifts and fill bits from the channel masks and then picks the write and read
 * routines, which stay null in a format built any other way. Common layouts get a Layout whose
 * shifts are compile-time constants; the rest go through the format's own toNative and toARGB.
 * Both ways do the same arithmetic, so a change to one must be made in the other. Raw loads and
 * stores underneath move native values without converting them.
 */
#include "graphics/PixelFormat.h"

#include <bit>
#include <cstring>

namespace trevok {

namespace {

// Raw native values by pixel size; 24-bit pixels are little-endian triples
// (blue byte first in the usual layout).
template <int Bytes>
inline uint32_t loadRaw(const uint8_t* p) {
    // Copied with memcpy because a pixel address need not be aligned for the wider type. The
    // 3-byte case touches only its own bytes, so the last pixel of a surface is not read past.
    if constexpr (Bytes == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    } else if constexpr (Bytes == 3) {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    } else {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
}

template <int Bytes>
inline void storeRaw(uint8_t* p, uint32_t v) {
    // Bits above the pixel size are dropped, and a 24-bit store leaves the next pixel's first byte
    // alone.
    if constexpr (Bytes == 2) {
        uint16_t narrow = static_cast<uint16_t>(v);
        std::memcpy(p, &narrow, 2);
    } else if constexpr (Bytes == 3) {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
    } else {
        std::memcpy(p, &v, 4);
    }
}

// Compile-time description of a layout, so the conversions fold to a few
// shifts and masks.
constexpr uint8_t lowBit(uint32_t mask) {
    // An absent channel gives 0, since countr_zero would return 32 and a 32-bit shift by that is
    // undefined.
    return mask ? static_cast<uint8_t>(std::countr_zero(mask)) : 0;
}
// The right shift that brings a channel's top bits down to bit 0: 6-bit green in lane 8 gives 8 -
// 6 + 8 = 10. It relies on masks of at most 8 bits.
constexpr uint8_t downFor(uint32_t mask, uint8_t lane) {
    return static_cast<uint8_t>(mask ? (8 - std::popcount(mask)) + lane : lane);
}

template <int Bytes, uint32_t A, uint32_t R, uint32_t G, uint32_t B>
struct Layout {
    // An absent channel reads back as 255, so pixels without alpha come out opaque.
    static constexpr uint32_t fill = (A ? 0 : 0xFF000000u) | (R ? 0 : 0x00FF0000u) |
                                     (G ? 0 : 0x0000FF00u) | (B ? 0 : 0x000000FFu);
    // Each shift also carries bits of the lanes above, which the mask then removes. In 5-6-5,
    // 0xFFFF8040 becomes red 31, green 32 and blue 8, together 0xFC08.
    static constexpr uint32_t toNative(uint32_t argb) {
        return (((argb >> downFor(A, 24)) << lowBit(A)) & A) |
               (((argb >> downFor(R, 16)) << lowBit(R)) & R) |
               (((argb >> downFor(G, 8)) << lowBit(G)) & G) |
               (((argb >> downFor(B, 0)) << lowBit(B)) & B);
    }
    static constexpr uint32_t toARGB(uint32_t native) {
        return fill | (((native & A) >> lowBit(A)) << downFor(A, 24)) |
               (((native & R) >> lowBit(R)) << downFor(R, 16)) |
               (((native & G) >> lowBit(G)) << downFor(G, 8)) |
               (((native & B) >> lowBit(B)) << downFor(B, 0));
    }
    // The format goes unused here but keeps the signature that WriteFn needs.
    static void write(const PixelFormat&, uint8_t* p, uint32_t argb) {
        storeRaw<Bytes>(p, toNative(argb));
    }
    static uint32_t read(const PixelFormat&, const uint8_t* p) { return toARGB(loadRaw<Bytes>(p)); }
};

// Red 255 loses its low three bits and returns as 248, while 0x80 and 0x40 fit their channels and
// survive.
static_assert(Layout<2, 0, 0xF800, 0x07E0, 0x001F>::toARGB(
                  Layout<2, 0, 0xF800, 0x07E0, 0x001F>::toNative(0xFFFF8040u)) == 0xFFF88040u);

// Any other layout: the same conversions from the format's own fields.
template <int Bytes>
void writeGeneral(const PixelFormat& f, uint8_t* p, uint32_t argb) {
    storeRaw<Bytes>(p, f.toNative(argb));
}
template <int Bytes>
uint32_t readGeneral(const PixelFormat& f, const uint8_t* p) {
    return f.toARGB(loadRaw<Bytes>(p));
}

// Alpha has to match too: it is all that separates the two 32-bit layouts in the table below.
bool matches(const PixelFormat& f, int bytes, uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return f.bytesPerPixel == bytes && f.mask[0] == a && f.mask[1] == r && f.mask[2] == g &&
           f.mask[3] == b;
}

void chooseAccessors(PixelFormat& f) {
    struct Known {
        int bytes;
        uint32_t a, r, g, b;
        PixelFormat::WriteFn write;
        PixelFormat::ReadFn read;
    };
    using L565 = Layout<2, 0, 0xF800, 0x07E0, 0x001F>;
    using L555 = Layout<2, 0, 0x7C00, 0x03E0, 0x001F>;
    using L888 = Layout<3, 0, 0xFF0000, 0xFF00, 0xFF>;
    using LX888 = Layout<4, 0, 0xFF0000, 0xFF00, 0xFF>;
    using L8888 = Layout<4, 0xFF000000u, 0xFF0000, 0xFF00, 0xFF>;
    static const Known known[] = {
        {2, 0, 0xF800, 0x07E0, 0x001F, &L565::write, &L565::read},
        {2, 0, 0x7C00, 0x03E0, 0x001F, &L555::write, &L555::read},
        {3, 0, 0xFF0000, 0xFF00, 0xFF, &L888::write, &L888::read},
        {4, 0, 0xFF0000, 0xFF00, 0xFF, &LX888::write, &LX888::read},
        {4, 0xFF000000u, 0xFF0000, 0xFF00, 0xFF, &L8888::write, &L8888::read},
    };
    for (const Known& k : known) {
        if (matches(f, k.bytes, k.a, k.r, k.g, k.b)) {
            f.write = k.write;
            f.read = k.read;
            return;
        }
    }
    switch (f.bytesPerPixel) {
        case 2:
            f.write = &writeGeneral<2>;
            f.read = &readGeneral<2>;
            break;
        case 3:
            f.write = &writeGeneral<3>;
            f.read = &readGeneral<3>;
            break;
        default:
            f.write = &writeGeneral<4>;
            f.read = &readGeneral<4>;
            break;
    }
}

}  // namespace

PixelFormat PixelFormat::fromMasks(int32_t depth, uint32_t alphaMask, uint32_t redMask,
                                   uint32_t greenMask, uint32_t blueMask) {
    PixelFormat f;
    f.depth = depth;
    // 16, 24 and 32 give 2, 3 and 4. A 5-5-5 layout is passed as depth 16, because 15 / 8 would
    // give 1.
    f.bytesPerPixel = depth / 8;
    const uint32_t masks[4] = {alphaMask, redMask, greenMask, blueMask};
    const uint8_t lanes[4] = {24, 16, 8, 0};
    const uint32_t fills[4] = {0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu};
    for (int c = 0; c < 4; ++c) {
        f.mask[c] = masks[c];
        // For 5-6-5 down becomes 24, 19, 10, 3 and shift 0, 11, 5, 0.
        f.down[c] = downFor(masks[c], lanes[c]);
        f.shift[c] = lowBit(masks[c]);
        if (masks[c] == 0) f.fill |= fills[c];
    }
    // Comes last, as the choice depends on the masks and the pixel size set above.
    chooseAccessors(f);
    return f;
}

uint32_t PixelFormat::loadNative(const uint8_t* pixel) const {
    switch (bytesPerPixel) {
        case 2: return loadRaw<2>(pixel);
        case 3: return loadRaw<3>(pixel);
        default: return loadRaw<4>(pixel);
    }
}

void PixelFormat::storeNative(uint8_t* pixel, uint32_t native) const {
    switch (bytesPerPixel) {
        case 2: storeRaw<2>(pixel, native); break;
        case 3: storeRaw<3>(pixel, native); break;
        default: storeRaw<4>(pixel, native); break;
    }
}

// Shifts, fill and accessors all follow from what is compared here. Depth is needed because 24-bit
// and 32-bit layouts can share the same masks.
bool PixelFormat::sameLayout(const PixelFormat& other) const {
    return depth == other.depth && mask[0] == other.mask[0] && mask[1] == other.mask[1] &&
           mask[2] == other.mask[2] && mask[3] == other.mask[3];
}

}  // namespace trevok
