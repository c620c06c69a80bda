// Image transforms: every frame is replaced by its picture mapped through a
// 2 x 2 matrix about its handle.
#include "graphics/GraphicsState.h"
#include "graphics/Transform.h"

#include <cmath>

namespace trevok {

namespace cmd {

// TFormImage's a, b, c, d map (x, y) to (a x + c y, b x + d y). A matrix
// without an inverse, or a picture without area, leaves the frames as they
// are.
void TFormImage(uint32_t image, float a, float b, float c, float d) {
    trImage& target = checkImage(image, 0);
    releaseCurrentFrame(target);
    GraphicsDevice& device = currentDevice();
    const Matrix2 m{a, c, b, d};
    for (Canvas*& frame : target.frames) {
        Canvas* mapped = transformCanvas(device, *frame, m, frame->handleX(), frame->handleY(),
                                         graphicsState().tformFilter);
        if (!mapped) continue;
        device.freeCanvas(frame);
        frame = mapped;
    }
}

void ScaleImage(uint32_t image, float xscale, float yscale) {
    TFormImage(image, xscale, 0.0f, 0.0f, yscale);
}

void ResizeImage(uint32_t image, float width, float height) {
    Canvas& frame = imageFrame(image, 0);
    TFormImage(image, width / static_cast<float>(frame.width()), 0.0f, 0.0f,
               height / static_cast<float>(frame.height()));
}

// Turns the picture clockwise on the screen (y grows downward).
void RotateImage(uint32_t image, float angle) {
    // The constant is a double; the product is rounded to single precision,
    // as the unit computing it ran at 24 bits. For 90 degrees this lands just
    // short of a right angle, so cos t is tiny but positive.
    const float t = -static_cast<float>(static_cast<double>(angle) * 0.017453292);
    const float cosT = std::cos(t), sinT = std::sin(t);
    TFormImage(image, cosT, -sinT, sinT, cosT);
}

void TFormFilter(int32_t enable) { graphicsState().tformFilter = enable != 0; }

}  // namespace cmd

void transform_register(RegisterSymbolFn reg) {
    reg("TFormImage%image#a#b#c#d", handler<&cmd::TFormImage>());
    reg("ScaleImage%image#xscale#yscale", handler<&cmd::ScaleImage>());
    reg("ResizeImage%image#width#height", handler<&cmd::ResizeImage>());
    reg("RotateImage%image#angle", handler<&cmd::RotateImage>());
    reg("TFormFilter%enable", handler<&cmd::TFormFilter>());
}

}  // namespace trevok
