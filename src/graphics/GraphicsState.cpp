/*
 * Turns the image and buffer handles that commands pass into live objects of the current run's
 * display, raising a program error where one is missing. Lookups start from the run's graphics
 * state and go through its device or image table. Freeing an image first moves drawing off its
 * frames, so the current buffer does not point at a freed one.
 */
#include "graphics/GraphicsState.h"

#include "runtime/Errors.h"
#include "runtime/Run.h"

namespace trevok {

void noGraphicsState() { raise("Unable to set graphics mode"); }

// A null record means the handle matched no image; otherwise the image exists and the frame number
// was at fault.
void imageMissing(const trImage* found) {
    raise(found ? "Image frame out of range" : "Image does not exist");
}

GraphicsDevice& currentDevice() {
    GraphicsDevice* device = graphicsState().device.get();
    if (!device) raise("Unable to set graphics mode");
    return *device;
}

// One lookup of the state: every drawing command starts here.
Canvas& currentBuffer() { return currentBuffer(graphicsState()); }

Canvas& liveBuffer(uint32_t handle) {
    Canvas* canvas = currentDevice().findCanvas(handle);
    if (!canvas) raise("Buffer does not exist");
    return *canvas;
}

Canvas& bufferArgument(uint32_t handle) {
    return handle == 0 ? currentBuffer() : liveBuffer(handle);
}

void selectBuffer(Canvas& buffer) {
    GraphicsState& state = graphicsState();
    state.currentBuffer = &buffer;
    state.cursorX = state.cursorY = 0;
    buffer.setOrigin(0, 0);
    buffer.setViewport(0, 0, buffer.width(), buffer.height());
    buffer.setColor(state.currentColor);
    buffer.setClsColor(state.currentClsColor);
    buffer.setFont(state.currentFont);
}

trImage& checkImage(uint32_t image, int32_t frame) {
    return checkImage(graphicsState(), image, frame);
}

trImage& checkImage(GraphicsState& state, uint32_t image, int32_t frame) {
    trImage* found = state.images.find(image);
    // A negative frame turns into a huge unsigned number, so this one comparison rejects both ends
    // of the range.
    if (!found || static_cast<uint32_t>(frame) >= found->frames.size()) imageMissing(found);
    return *found;
}

Canvas& imageFrame(uint32_t image, int32_t frame) {
    return imageFrame(graphicsState(), image, frame);
}

void releaseCurrentFrame(const trImage& image) {
    GraphicsState& state = graphicsState();
    for (Canvas* frame : image.frames)
        if (frame == state.currentBuffer) selectBuffer(state.device->frontBuffer());
}

void freeImage(uint32_t image) {
    GraphicsState& state = graphicsState();
    std::unique_ptr<trImage> record = state.images.remove(image);
    if (!record) return;
    // Comes before the loop below, which destroys the canvases that the current buffer may point
    // at.
    releaseCurrentFrame(*record);
    for (Canvas* frame : record->frames) state.device->freeCanvas(frame);
}

void freeAllImages() {
    GraphicsState& state = graphicsState();
    std::vector<uint32_t> handles;
    state.images.forEach([&](uint32_t handle, const trImage&) { handles.push_back(handle); });
    // Runs over a copy of the handles, as each call takes an entry out of the image table.
    for (uint32_t handle : handles) freeImage(handle);
    if (state.consoleCanvas && state.device) state.device->freeCanvas(state.consoleCanvas);
    state.consoleCanvas = nullptr;
}

}  // namespace trevok
