/*
 * Redraws a canvas through a matrix by working backwards: it maps the source corners forward to
 * size the new canvas, then sends each new pixel's centre through the inverse matrix to find its
 * source colour. The colour is the pixel at that point or, with the filter on, a blend from
 * bilinear. The source pixels are only read; TFormImage frees the old canvas after a success and
 * keeps it when the result is null.
 */
#include "graphics/Transform.h"

#include "graphics/GraphicsDevice.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace trevok {

namespace {
// Sample positions far outside any canvas read the mask colour all the
// same; keep them in a range that converts to int.
int32_t floorToInt(float v) {
    // Written as a negated test so that NaN is caught here too. The limits also leave room for the
    // x0 + 1 and y0 + 1 in bilinear.
    if (!(v > -1e9f)) return -1000000000;
    if (!(v < 1e9f)) return 1000000000;
    return static_cast<int32_t>(std::floor(v));
}
}  // namespace

uint32_t bilinear(Canvas& s, float x, float y) {
    // Pixel centres lie at halves. x = 2.5 becomes 2.0 and takes column 2 alone; x = 3.0 becomes
    // 2.5 and mixes columns 2 and 3 equally.
    x -= 0.5f;
    y -= 0.5f;
    const float fx0 = std::floor(x), fy0 = std::floor(y);
    const float fx = x - fx0, fy = y - fy0;
    const int32_t x0 = floorToInt(x), y0 = floorToInt(y);
    const uint32_t p00 = s.getPixel(x0, y0), p10 = s.getPixel(x0 + 1, y0);
    const uint32_t p01 = s.getPixel(x0, y0 + 1), p11 = s.getPixel(x0 + 1, y0 + 1);
    const float w00 = (1.0f - fx) * (1.0f - fy), w10 = fx * (1.0f - fy);
    const float w01 = (1.0f - fx) * fy, w11 = fx * fy;
    uint32_t result = 0;
    for (int lane : {16, 8, 0}) {
        auto channel = [lane](uint32_t p) { return static_cast<float>((p >> lane) & 0xFF); };
        // The weights add up to 1, and the extra 0.5 makes the cast round to nearest: a full
        // channel gives 255.5 and is cut to 255.
        const float v = channel(p00) * w00 + channel(p10) * w10 + channel(p01) * w01 +
                        channel(p11) * w11 + 0.5f;
        result |= static_cast<uint32_t>(v) << lane;
    }
    return result;
}

Canvas* transformCanvas(GraphicsDevice& device, Canvas& src, const Matrix2& m, int32_t hx,
                        int32_t hy, bool filter) {
    const float det = m.m0 * m.m3 - m.m1 * m.m2;
    const float inv = 1.0f / det;
    const float i0 = inv * m.m3, i1 = -(inv * m.m1), i2 = -(inv * m.m2), i3 = inv * m.m0;
    // A zero determinant makes inv infinite, and the products infinite or NaN, so this one test
    // covers matrices without an inverse.
    if (!std::isfinite(i0) || !std::isfinite(i1) || !std::isfinite(i2) || !std::isfinite(i3))
        return nullptr;

    const float fhx = static_cast<float>(hx), fhy = static_cast<float>(hy);
    const float w = static_cast<float>(src.width()), h = static_cast<float>(src.height());
    const float cornersX[4] = {-fhx, w - fhx, w - fhx, -fhx};
    const float cornersY[4] = {-fhy, -fhy, h - fhy, h - fhy};
    float minXf = std::numeric_limits<float>::max(), minYf = minXf;
    float maxXf = std::numeric_limits<float>::lowest(), maxYf = maxXf;
    for (int i = 0; i < 4; ++i) {
        const float x = m.m0 * cornersX[i] + m.m1 * cornersY[i];
        const float y = m.m2 * cornersX[i] + m.m3 * cornersY[i];
        minXf = std::min(minXf, x), maxXf = std::max(maxXf, x);
        minYf = std::min(minYf, y), maxYf = std::max(maxYf, y);
    }
    // Pictures beyond any canvas size are refused like a failed canvas.
    constexpr float kLimit = 1 << 20;
    // Tested before the casts to int32_t below, and negated so that NaN is refused as well.
    if (!(std::fabs(minXf) < kLimit && std::fabs(maxXf) < kLimit && std::fabs(minYf) < kLimit &&
          std::fabs(maxYf) < kLimit))
        return nullptr;
    const int32_t minX = static_cast<int32_t>(std::floor(minXf)),
                  minY = static_cast<int32_t>(std::floor(minYf));
    const int32_t maxX = static_cast<int32_t>(std::ceil(maxXf)),
                  maxY = static_cast<int32_t>(std::ceil(maxYf));
    if (maxX - minX <= 0 || maxY - minY <= 0) return nullptr;

    Canvas* n = device.createCanvas(maxX - minX, maxY - minY, 0);
    if (!n) return nullptr;
    // The box is measured from the hot spot. A 10 x 10 canvas doubled about (5, 5) spans -10 to
    // 10, giving a 20 x 20 canvas with its handle at (10, 10).
    n->setHandle(-minX, -minY);
    n->setMaskColor(src.maskRGB());
    // Both canvases stay locked for the whole loop, which has no early exit that could skip the
    // unlocks.
    src.lock();
    n->lock();
    float ty = static_cast<float>(minY) + 0.5f;
    for (int32_t i = 0; i < n->height(); ++i, ty += 1.0f) {
        float tx = static_cast<float>(minX) + 0.5f;
        for (int32_t j = 0; j < n->width(); ++j, tx += 1.0f) {
            // In the doubled example, column 0 has tx = -9.5 and sx = -4.75 + 5 = 0.25, source
            // column 0; column 2 has tx = -7.5 and sx = 1.25, source column 1.
            const float sx = i0 * tx + i1 * ty + fhx;
            const float sy = i2 * tx + i3 * ty + fhy;
            const uint32_t colour =
                filter ? bilinear(src, sx, sy) : src.getPixel(floorToInt(sx), floorToInt(sy));
            n->setPixel(j, i, colour);
        }
    }
    n->unlock();
    src.unlock();
    return n;
}

}  // namespace trevok
