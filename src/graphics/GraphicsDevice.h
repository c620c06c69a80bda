// The open display: front and back buffer, canvases, fonts.
#pragma once

#include <cstdint>

namespace trevok {

class GraphicsDevice {
public:
    GraphicsDevice(int32_t width, int32_t height, int32_t depth)
        : width_(width), height_(height), depth_(depth) {}
    virtual ~GraphicsDevice() = default;

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t depth() const { return depth_; }

    // Full screen only: keep and bring back canvas contents around a suspension.
    virtual void backupCanvases() {}
    virtual void restoreCanvases() {}
    // Windowed modes: show the front buffer in the window.
    virtual void present() {}

private:
    int32_t width_, height_, depth_;
};

}  // namespace trevok
