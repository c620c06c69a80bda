// Canvas: anything a program draws into (display buffers, image frames,
// glyph sheets). It wraps a surface and adds the drawing state: origin,
// viewport, handle, colours and font. Coordinates of drawing operations are
// offset by the origin and clipped to the viewport.
#pragma once

#include "graphics/OpaqueSpans.h"
#include "graphics/Surface.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace trevok {

class Font;
class GraphicsDevice;

class Canvas {
public:
    enum Flags : int32_t { kVideoMemory = 0, kSystemMemory = 1 };

    // A handle of 0 draws a new one.
    Canvas(std::shared_ptr<Surface> surface, int32_t flags, GraphicsDevice* device, Font* font,
           uint32_t handle = 0);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // The buffer handle programs know this canvas by.
    uint32_t handle() const { return handle_; }
    int32_t flags() const { return flags_; }
    GraphicsDevice* device() const { return device_; }
    Surface& surface() { return *surface_; }
    // Full-screen page flips swap the pixels under the two buffers.
    void swapSurface(Canvas& other);
    const PixelFormat& format() const { return format_; }
    int32_t width() const { return bounds_.right; }
    int32_t height() const { return bounds_.bottom; }
    const Rect& bounds() const { return bounds_; }

    void lock();
    void unlock();
    int32_t lockCount() const { return lockCount_; }
    uint8_t* bits() { return bits_; }
    int32_t pitch() const { return pitch_; }

    int32_t modCount() const { return modCount_.load(std::memory_order_relaxed); }
    // Setting the count may move it back to a value the opaque spans were
    // built at, so they go.
    void setModCount(int32_t count) {
        modCount_.store(count, std::memory_order_relaxed);
        spans_.forget();
    }

    void setColor(uint32_t argb);
    void setClsColor(uint32_t argb);
    void setMaskColor(uint32_t argb);
    uint32_t colorRGB() const { return format_.toARGB(color_); }
    uint32_t colorARGB() const { return colorARGB_; }
    uint32_t maskRGB() const { return format_.toARGB(maskColor_); }
    uint32_t maskNative() const { return maskColor_; }
    void setFont(Font* font) { font_ = font; }
    Font* font() const { return font_; }
    void setOrigin(int32_t x, int32_t y) { originX_ = x, originY_ = y; }
    int32_t originX() const { return originX_; }
    int32_t originY() const { return originY_; }
    void setHandle(int32_t x, int32_t y) { handleX_ = x, handleY_ = y; }
    int32_t handleX() const { return handleX_; }
    int32_t handleY() const { return handleY_; }
    void setViewport(int32_t x, int32_t y, int32_t width, int32_t height);
    const Rect& viewport() const { return viewport_; }

    void cls();
    void plot(int32_t x, int32_t y);
    void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void rect(int32_t x, int32_t y, int32_t width, int32_t height, bool solid);
    void oval(int32_t x, int32_t y, int32_t width, int32_t height, bool solid);
    // Copies a rectangle of src here; the source's handle is subtracted and
    // this canvas's origin added. Not solid: src's mask colour is left out.
    // Most tiles of a scrolling map lie outside the viewport: those are
    // turned away inline, before any clipping.
    bool blit(int32_t x, int32_t y, Canvas& src, int32_t sx, int32_t sy, int32_t width,
              int32_t height, bool solid) {
        if (missesViewport(x, y, src, width, height)) return false;
        return blitInView(x, y, src, sx, sy, width, height, solid);
    }

    // Draws s with the canvas's font in its drawing colour. Characters that
    // lie wholly outside the viewport are not rendered at all.
    void text(int32_t x, int32_t y, std::string_view s);

    // Fills the viewport with copies of src on the grid through the spot
    // where blit(x, y, src, ...) would put it.
    void tile(Canvas& src, int32_t x, int32_t y, bool solid);

    uint32_t getPixel(int32_t x, int32_t y);
    void setPixel(int32_t x, int32_t y, uint32_t argb);
    // Unchecked by the rules (no origin, clip or lock); positions outside the
    // canvas are still refused here, reading 0 and writing nothing.
    uint32_t getPixelFast(int32_t x, int32_t y);
    void setPixelFast(int32_t x, int32_t y, uint32_t argb);
    void copyPixel(int32_t x, int32_t y, Canvas& src, int32_t sx, int32_t sy);
    void copyPixelFast(int32_t x, int32_t y, Canvas& src, int32_t sx, int32_t sy);

    // Collision masks: one bit per pixel, 32 to a word, leftmost pixel in the
    // top bit; built on the first pixel-exact test and kept up to date by
    // every drawing operation from then on.
    bool hasCollisionMask() const { return !collisionMask_.empty(); }
    void refreshMask(const Rect& r);
    bool collide(int32_t x, int32_t y, Canvas& other, int32_t otherX, int32_t otherY,
                 bool rectOnly);
    bool rectCollide(int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t rw, int32_t rh,
                     bool rectOnly);

    // Whether masked blits from this canvas copy its current pixels through
    // opaque spans (see OpaqueSpans).
    bool blitsBySpans() const { return spans_.builtFor({surface_.get(), maskColor_, modCount()}); }

private:
    friend class GraphicsDevice;
    void touched(const Rect& r);  // modCount += 1 and the mask follows
    void bump() { setModCount(modCount() + 1); }
    void fillClipped(const Rect& r, uint32_t native);
    // Whether a blit's destination lies wholly outside the viewport, in wide
    // arithmetic: whatever it answers true for, blitInView clips away too.
    bool missesViewport(int32_t x, int32_t y, const Canvas& src, int32_t width,
                        int32_t height) const {
        const int64_t left = int64_t{x} + originX_ - src.handleX_;
        const int64_t top = int64_t{y} + originY_ - src.handleY_;
        return width <= 0 || height <= 0 || left >= viewport_.right || top >= viewport_.bottom ||
               left + width <= viewport_.left || top + height <= viewport_.top;
    }
    bool blitInView(int32_t x, int32_t y, Canvas& src, int32_t sx, int32_t sy, int32_t width,
                    int32_t height, bool solid);
    void ensureCollisionMask();
    const OpaqueSpans* opaqueSpans();
    uint8_t* pixel(int32_t x, int32_t y) {
        return bits_ + static_cast<size_t>(y) * pitch_ +
               static_cast<size_t>(x) * format_.bytesPerPixel;
    }
    void setPixelInViewport(int32_t x, int32_t y, uint32_t argb);

    uint32_t handle_;
    int32_t flags_;
    GraphicsDevice* device_;
    std::shared_ptr<Surface> surface_;
    std::atomic<int32_t> modCount_{0};
    int32_t pitch_ = 0;
    int32_t lockCount_ = 0;
    int32_t lockModCount_ = 0;
    uint8_t* bits_ = nullptr;
    int32_t maskWords_ = 0;
    std::vector<uint32_t> collisionMask_;
    OpaqueSpans spans_;
    Rect bounds_;
    PixelFormat format_;
    Font* font_ = nullptr;
    Rect viewport_;
    int32_t originX_ = 0, originY_ = 0;
    int32_t handleX_ = 0, handleY_ = 0;
    uint32_t maskColor_ = 0;
    uint32_t color_ = 0;
    uint32_t colorARGB_ = 0xFFFFFFFFu;
    uint32_t clsColor_ = 0;
};

}  // namespace trevok
