/*
 * Copies the front buffer into an off-screen canvas on construction and blits it back on
 * destruction, so that whatever is drawn between the two leaves no trace.
 */
#include "net/SavedPicture.h"

#include "graphics/GraphicsDevice.h"

namespace trevok {

SavedPicture::SavedPicture(GraphicsDevice& device, Canvas& front) : device_(device), front_(front) {
    originX_ = front.originX(), originY_ = front.originY();
    handleX_ = front.handleX(), handleY_ = front.handleY();
    viewport_ = front.viewport();
    colour_ = front.colorARGB();
    font_ = front.font();
    // The drawing state must be read before these resets, which make the copy below cover the
    // whole buffer.
    front.setOrigin(0, 0);
    front.setHandle(0, 0);
    front.setViewport(0, 0, front.width(), front.height());
    pixels_ = device.createCanvas(front.width(), front.height(), 0);
    // Without a canvas the pixels are lost, but the destructor still restores the drawing state.
    if (pixels_) pixels_->blit(0, 0, front, 0, 0, front.width(), front.height(), true);
}

SavedPicture::~SavedPicture() {
    front_.setOrigin(0, 0);
    front_.setHandle(0, 0);
    front_.setViewport(0, 0, front_.width(), front_.height());
    if (pixels_) {
        front_.blit(0, 0, *pixels_, 0, 0, front_.width(), front_.height(), true);
        device_.freeCanvas(pixels_);
    }
    // The program's viewport, handle and origin return only after the full-buffer blit.
    front_.setViewport(viewport_.left, viewport_.top, viewport_.width(), viewport_.height());
    front_.setHandle(handleX_, handleY_);
    front_.setOrigin(originX_, originY_);
    front_.setColor(colour_);
    front_.setFont(font_);
    device_.present();
}

}  // namespace trevok
