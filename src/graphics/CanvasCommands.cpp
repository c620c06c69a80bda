// Drawing commands: the current buffer, locks, pixels, origin and viewport,
// colours and the primitives.
#include "graphics/GraphicsState.h"
#include "runtime/Errors.h"

namespace trevok {

namespace cmd {

// The buffer has no default in the registration, so it is looked up with liveBuffer() and not with
// bufferArgument().
void SetBuffer(uint32_t buffer) { selectBuffer(liveBuffer(buffer)); }

uint32_t GraphicsBuffer() { return currentBuffer().handle(); }

// Lock calls on one buffer nest; the collision mask catches up at the last UnlockBuffer.
void LockBuffer(uint32_t buffer) { bufferArgument(buffer).lock(); }
void UnlockBuffer(uint32_t buffer) { bufferArgument(buffer).unlock(); }

// The origin and viewport of the buffer apply, and a position outside the viewport reads as its
// mask colour.
uint32_t ReadPixel(int32_t x, int32_t y, uint32_t buffer) {
    return bufferArgument(buffer).getPixel(x, y);
}
void WritePixel(int32_t x, int32_t y, uint32_t argb, uint32_t buffer) {
    bufferArgument(buffer).setPixel(x, y, argb);
}
// Takes raw canvas coordinates: the origin is not added and only the canvas bounds are checked.
uint32_t ReadPixelFast(int32_t x, int32_t y, uint32_t buffer) {
    return bufferArgument(buffer).getPixelFast(x, y);
}
void WritePixelFast(int32_t x, int32_t y, uint32_t argb, uint32_t buffer) {
    bufferArgument(buffer).setPixelFast(x, y, argb);
}

// The command names the source first while Canvas::copyPixel() takes the destination first, so the
// arguments change places. Each position is shifted by its own buffer's origin.
void CopyPixel(int32_t srcX, int32_t srcY, uint32_t srcBuffer, int32_t destX, int32_t destY,
               uint32_t destBuffer) {
    Canvas& src = bufferArgument(srcBuffer);
    bufferArgument(destBuffer).copyPixel(destX, destY, src, srcX, srcY);
}

// The same exchange of arguments, but neither origin nor viewport is applied to either side.
void CopyPixelFast(int32_t srcX, int32_t srcY, uint32_t srcBuffer, int32_t destX, int32_t destY,
                   uint32_t destBuffer) {
    Canvas& src = bufferArgument(srcBuffer);
    bufferArgument(destBuffer).copyPixelFast(destX, destY, src, srcX, srcY);
}

void Origin(int32_t x, int32_t y) { currentBuffer().setOrigin(x, y); }
void Viewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    currentBuffer().setViewport(x, y, width, height);
}

// The colour is stored in the graphics state as well as in the current canvas, so the two must be
// set together.
void Color(int32_t red, int32_t green, int32_t blue) {
    graphicsState().currentColor = rgb(red, green, blue);
    currentBuffer().setColor(graphicsState().currentColor);
}

// A position outside the viewport picks up the mask colour. The state keeps the value as read,
// while setColor() forces the canvas's copy to opaque.
void GetColor(int32_t x, int32_t y) {
    Canvas& canvas = currentBuffer();
    graphicsState().currentColor = canvas.getPixel(x, y);
    canvas.setColor(graphicsState().currentColor);
}

// The three readers ask the current canvas, not the stored currentColor. A colour of 0x336699
// reads as 51, 102 and 153.
int32_t ColorRed() { return static_cast<int32_t>((currentBuffer().colorRGB() >> 16) & 0xFF); }
int32_t ColorGreen() { return static_cast<int32_t>((currentBuffer().colorRGB() >> 8) & 0xFF); }
int32_t ColorBlue() { return static_cast<int32_t>(currentBuffer().colorRGB() & 0xFF); }

void ClsColor(int32_t red, int32_t green, int32_t blue) {
    graphicsState().currentClsColor = rgb(red, green, blue);
    currentBuffer().setClsColor(graphicsState().currentClsColor);
}

// Clears only the viewport, not the whole buffer.
void Cls() { currentBuffer().cls(); }
void Plot(int32_t x, int32_t y) { currentBuffer().plot(x, y); }
void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { currentBuffer().line(x1, y1, x2, y2); }
// Inside cmd this function hides the rectangle type of the same name. Any solid value other than 0
// fills the shape.
void Rect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t solid) {
    currentBuffer().rect(x, y, width, height, solid != 0);
}
void Oval(int32_t x, int32_t y, int32_t width, int32_t height, int32_t solid) {
    currentBuffer().oval(x, y, width, height, solid != 0);
}

// Copies solid, so pixels in the mask colour are copied too. The source position is not shifted by
// the source's origin, but its handle is subtracted from the destination.
void CopyRect(int32_t sourceX, int32_t sourceY, int32_t width, int32_t height, int32_t destX,
              int32_t destY, uint32_t srcBuffer, uint32_t destBuffer) {
    Canvas& src = bufferArgument(srcBuffer);
    bufferArgument(destBuffer).blit(destX, destY, src, sourceX, sourceY, width, height, true);
}

}  // namespace cmd

// Each string names a command and its parameters in the order the handler takes them, so a changed
// signature must be changed here as well. A leading % marks the commands that return a value, and
// =0 or =1 gives a default.
void canvas_register(RegisterSymbolFn reg) {
    reg("SetBuffer%buffer", handler<&cmd::SetBuffer>());
    reg("%GraphicsBuffer", handler<&cmd::GraphicsBuffer>());
    reg("LockBuffer%buffer=0", handler<&cmd::LockBuffer>());
    reg("UnlockBuffer%buffer=0", handler<&cmd::UnlockBuffer>());
    reg("%ReadPixel%x%y%buffer=0", handler<&cmd::ReadPixel>());
    reg("WritePixel%x%y%argb%buffer=0", handler<&cmd::WritePixel>());
    reg("%ReadPixelFast%x%y%buffer=0", handler<&cmd::ReadPixelFast>());
    reg("WritePixelFast%x%y%argb%buffer=0", handler<&cmd::WritePixelFast>());
    // Only the destination buffer has a default; the source must be named, unlike in CopyRect,
    // where both may be left out.
    reg("CopyPixel%src_x%src_y%src_buffer%dest_x%dest_y%dest_buffer=0", handler<&cmd::CopyPixel>());
    reg("CopyPixelFast%src_x%src_y%src_buffer%dest_x%dest_y%dest_buffer=0",
        handler<&cmd::CopyPixelFast>());
    reg("Origin%x%y", handler<&cmd::Origin>());
    reg("Viewport%x%y%width%height", handler<&cmd::Viewport>());
    reg("Color%red%green%blue", handler<&cmd::Color>());
    reg("GetColor%x%y", handler<&cmd::GetColor>());
    reg("%ColorRed", handler<&cmd::ColorRed>());
    reg("%ColorGreen", handler<&cmd::ColorGreen>());
    reg("%ColorBlue", handler<&cmd::ColorBlue>());
    reg("ClsColor%red%green%blue", handler<&cmd::ClsColor>());
    reg("Cls", handler<&cmd::Cls>());
    reg("Plot%x%y", handler<&cmd::Plot>());
    reg("Line%x1%y1%x2%y2", handler<&cmd::Line>());
    reg("Rect%x%y%width%height%solid=1", handler<&cmd::Rect>());
    reg("Oval%x%y%width%height%solid=1", handler<&cmd::Oval>());
    reg("CopyRect%source_x%source_y%width%height%dest_x%dest_y%src_buffer=0%dest_buffer=0",
        handler<&cmd::CopyRect>());
}

}  // namespace trevok
