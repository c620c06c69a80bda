// Mapping a canvas through a 2 x 2 matrix about a hot spot, into a new canvas
// sized to hold the picture. All arithmetic is single precision.
#pragma once

#include "graphics/Canvas.h"

namespace trevok {

class GraphicsDevice;

// (m0, m1, m2, m3) maps (x, y) to (m0 x + m1 y, m2 x + m3 y).
struct Matrix2 {
    float m0, m1, m2, m3;
};

// The new canvas, made by the device, with the hot spot on the same point of
// the picture; null when the matrix has no inverse or the picture no area
// (the caller keeps what it had) or the canvas cannot be made.
Canvas* transformCanvas(GraphicsDevice& device, Canvas& source, const Matrix2& m, int32_t hotX,
                        int32_t hotY, bool filter);

// The colour at a point of the canvas, mixed from the four nearest pixels.
uint32_t bilinear(Canvas& source, float x, float y);

}  // namespace trevok
