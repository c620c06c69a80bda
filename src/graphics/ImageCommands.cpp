// Image commands: loading, cutting strips into frames, creating, copying,
// saving, drawing whole, in part and tiled, grabbing, masks and handles,
// collisions, and loading and saving whole buffers.
#include "graphics/BmpWriter.h"
#include "graphics/GraphicsState.h"
#include "graphics/Transform.h"
#include "io/FileSystem.h"
#include "language/String.h"
#include "runtime/Errors.h"

namespace trevok {

namespace {
// Looks the state up anew on each call, so it raises the state's error when the run has none.
GraphicsState& gs() { return graphicsState(); }

// The host path of a file name the program gives; none when it names
// nothing here (a drive letter without its setting).
std::optional<std::string> fileArgument(trString* name, NameUse use = NameUse::Reading) {
    return FileSystem::hostPath(stringTake(name), use);
}

// Centres the handle only if the mode is on at the moment the frame is made; turning it on later
// leaves existing frames alone. Halves are cut to whole pixels: a frame 33 wide gets 16.
void applyAutoMidHandle(Canvas& frame) {
    if (gs().autoMidHandle) frame.setHandle(frame.width() / 2, frame.height() / 2);
}

// The table takes over the record here and the program gets its handle. Until this call nothing
// else knows the new frames, so each failure before it has to free them itself.
uint32_t enter(std::unique_ptr<trImage> image) { return gs().images.add(std::move(image)); }

// For a creation that fails half way. The record holds plain pointers, so dropping it would leave
// its canvases with the device.
void freeFrames(GraphicsDevice& device, const std::vector<Canvas*>& frames) {
    for (Canvas* frame : frames) device.freeCanvas(frame);
}

// The frame is looked up first, so a bad handle raises before the current buffer is asked for.
void tile(uint32_t image, int32_t x, int32_t y, int32_t frame, bool solid) {
    Canvas& f = imageFrame(image, frame);
    currentBuffer().tile(f, x, y, solid);
}
}  // namespace

namespace cmd {

uint32_t LoadImage(trString* bmpfile) {
    auto file = fileArgument(bmpfile);
    // A name without a host path and a file that does not load end alike, as handle 0 rather than
    // an error.
    Canvas* canvas = file ? currentDevice().loadCanvas(*file, Canvas::kVideoMemory) : nullptr;
    if (!canvas) return 0;
    applyAutoMidHandle(*canvas);
    auto image = std::make_unique<trImage>();
    image->frames.push_back(canvas);
    return enter(std::move(image));
}

uint32_t LoadAnimImage(trString* bmpfile, int32_t cellWidth, int32_t cellHeight, int32_t first,
                       int32_t count) {
    auto file = fileArgument(bmpfile);
    // Both range checks come before the strip is loaded, so there is no canvas to free when they
    // raise. The count is tested first and decides the message if both are wrong.
    if (count <= 0) raise("Illegal frame count");
    if (first < 0) raise("Illegal first frame");
    GraphicsDevice& device = currentDevice();
    // The strip is only a source to cut from and is freed on every way out below.
    Canvas* strip = file ? device.loadCanvas(*file, Canvas::kSystemMemory) : nullptr;
    if (!strip) return 0;
    // Cells of no size cannot be cut (there is no error text for it).
    if (cellWidth <= 0 || cellHeight <= 0) {
        device.freeCanvas(strip);
        return 0;
    }
    // Only whole cells count. A strip of 100 x 64 with cells of 32 x 32 has 3 columns and 2 rows,
    // so 6 cells: first 4 with count 2 fits, count 3 raises. The sum is made in 64 bits because
    // first + count may pass the int32_t range. A strip narrower than one cell has 0 columns and
    // always raises here, which keeps the divisions by cols below from dividing by zero.
    const int32_t cols = strip->width() / cellWidth;
    if (int64_t{strip->height() / cellHeight} * cols < int64_t{first} + count) {
        // Freed before the error leaves the function, since the plain pointer would be lost with
        // it.
        device.freeCanvas(strip);
        raise("Not enough frames in bitmap");
    }
    // Cells are numbered row by row from 0. With 3 columns of 32 x 32 cells, first = 4 starts at
    // column 1 of row 1, so x = 32 and y = 32.
    int32_t x = (first % cols) * cellWidth, y = (first / cols) * cellHeight;
    auto image = std::make_unique<trImage>();
    for (int32_t n = 0; n < count; ++n) {
        Canvas* frame = device.createCanvas(cellWidth, cellHeight, 0);
        if (!frame) {
            // The frames cut so far go together with the strip: the program gets a complete image
            // or 0.
            freeFrames(device, image->frames);
            device.freeCanvas(strip);
            return 0;
        }
        frame->blit(0, 0, *strip, x, y, cellWidth, cellHeight, true);
        applyAutoMidHandle(*frame);
        image->frames.push_back(frame);
        x += cellWidth;
        // Wraps when the next cell would cross the right edge, which agrees with cols above. In a
        // strip 100 wide x goes 0, 32, 64, and then 96 + 32 > 100 sends it back to 0 one row down.
        if (strip->width() < x + cellWidth) x = 0, y += cellHeight;
    }
    device.freeCanvas(strip);
    return enter(std::move(image));
}

// A frame count of 0 or less skips the loop and still returns a handle, to an image without
// frames; asking for frame 0 of it raises.
uint32_t CreateImage(int32_t width, int32_t height, int32_t frames) {
    GraphicsDevice& device = currentDevice();
    auto image = std::make_unique<trImage>();
    for (int32_t n = 0; n < frames; ++n) {
        Canvas* frame = device.createCanvas(width, height, 0);
        if (!frame) {
            freeFrames(device, image->frames);
            return 0;
        }
        applyAutoMidHandle(*frame);
        image->frames.push_back(frame);
    }
    return enter(std::move(image));
}

// The copy takes each frame's size, pixels, handle and mask colour from its source. AutoMidHandle
// plays no part, so a copy keeps its handle whatever the mode.
uint32_t CopyImage(uint32_t image) {
    trImage& source = checkImage(image, 0);
    GraphicsDevice& device = currentDevice();
    auto copy = std::make_unique<trImage>();
    for (Canvas* s : source.frames) {
        Canvas* n = device.createCanvas(s->width(), s->height(), 0);
        if (!n) {
            freeFrames(device, copy->frames);
            return 0;
        }
        const int32_t hx = s->handleX(), hy = s->handleY();
        // The source's handle is set to zero for the blit so that it cannot shift the copied
        // pixels, then put back. The saved values also go to the new frame, after its pixels are
        // in place.
        s->setHandle(0, 0);
        n->blit(0, 0, *s, 0, 0, s->width(), s->height(), true);
        s->setHandle(hx, hy);
        n->setHandle(hx, hy);
        n->setMaskColor(s->maskRGB());
        copy->frames.push_back(n);
    }
    return enter(std::move(copy));
}

void FreeImage(uint32_t image) { freeImage(image); }

int32_t SaveImage(uint32_t image, trString* bmpfile, int32_t frame) {
    auto file = fileArgument(bmpfile, NameUse::Changing);
    Canvas& source = imageFrame(image, frame);
    // Gives 1 only if the name has a host path and the write succeeds. The frame was looked up
    // before, so a bad handle raises even when the name leads nowhere.
    return file && writeBmp(source, *file) ? 1 : 0;
}

void GrabImage(uint32_t image, int32_t x, int32_t y, int32_t frame) {
    Canvas& f = imageFrame(image, frame);
    Canvas& buffer = currentBuffer();
    // Finds the buffer pixel that belongs in the frame's top left corner, adding the origin by
    // hand and stepping back by the handle. With x = 100, an origin of 10 and a handle of 16 the
    // grab starts at column 94, so the frame's handle point holds the pixel at (x, y).
    const int32_t gx = x + buffer.originX() - f.handleX(), gy = y + buffer.originY() - f.handleY();
    // A frame can be drawn on as a buffer and may have a smaller viewport, which would cut the
    // grab. The full viewport stays set afterwards.
    f.setViewport(0, 0, f.width(), f.height());
    f.blit(0, 0, buffer, gx, gy, f.width(), f.height(), true);
}

// No canvas is made: the handle is that of the frame itself, so drawing on this buffer changes the
// image, and the buffer goes when the image is freed.
uint32_t ImageBuffer(uint32_t image, int32_t frame) { return imageFrame(image, frame).handle(); }

// Sprites and tiles are drawn thousands of times a frame: one lookup of
// the state each.
void DrawImage(uint32_t image, int32_t x, int32_t y, int32_t frame) {
    GraphicsState& state = graphicsState();
    Canvas& f = imageFrame(state, image, frame);
    currentBuffer(state).blit(x, y, f, 0, 0, f.width(), f.height(), false);
}

// Differs from DrawImage only in the last argument of blit, the same flag the plain copies in
// CopyImage and LoadAnimImage set.
void DrawBlock(uint32_t image, int32_t x, int32_t y, int32_t frame) {
    GraphicsState& state = graphicsState();
    Canvas& f = imageFrame(state, image, frame);
    currentBuffer(state).blit(x, y, f, 0, 0, f.width(), f.height(), true);
}

void TileImage(uint32_t image, int32_t x, int32_t y, int32_t frame) {
    tile(image, x, y, frame, false);
}
void TileBlock(uint32_t image, int32_t x, int32_t y, int32_t frame) {
    tile(image, x, y, frame, true);
}

void DrawImageRect(uint32_t image, int32_t x, int32_t y, int32_t rectX, int32_t rectY,
                   int32_t rectWidth, int32_t rectHeight, int32_t frame) {
    currentBuffer().blit(x, y, imageFrame(image, frame), rectX, rectY, rectWidth, rectHeight,
                         false);
}

void DrawBlockRect(uint32_t image, int32_t x, int32_t y, int32_t rectX, int32_t rectY,
                   int32_t rectWidth, int32_t rectHeight, int32_t frame) {
    currentBuffer().blit(x, y, imageFrame(image, frame), rectX, rectY, rectWidth, rectHeight, true);
}

// One colour for all frames. Components are not clamped: green 256 spills over and becomes red 1.
void MaskImage(uint32_t image, int32_t red, int32_t green, int32_t blue) {
    for (Canvas* frame : checkImage(image, 0).frames) frame->setMaskColor(rgb(red, green, blue));
}

// Sets all frames alike, which lets ImageXHandle and ImageYHandle answer from frame 0.
void HandleImage(uint32_t image, int32_t x, int32_t y) {
    for (Canvas* frame : checkImage(image, 0).frames) frame->setHandle(x, y);
}

// Halves each frame's own size, and works whether or not AutoMidHandle is on.
void MidHandle(uint32_t image) {
    for (Canvas* frame : checkImage(image, 0).frames)
        frame->setHandle(frame->width() / 2, frame->height() / 2);
}

// Any value but 0 turns the mode on. LoadImage, LoadAnimImage and CreateImage read it as they make
// each frame.
void AutoMidHandle(int32_t enable) { gs().autoMidHandle = enable != 0; }

// Frame 0 speaks for the whole image here and in the three getters below; the loading and creating
// commands give all frames of an image one size.
int32_t ImageWidth(uint32_t image) { return imageFrame(image, 0).width(); }
int32_t ImageHeight(uint32_t image) { return imageFrame(image, 0).height(); }
int32_t ImageXHandle(uint32_t image) { return imageFrame(image, 0).handleX(); }
int32_t ImageYHandle(uint32_t image) { return imageFrame(image, 0).handleY(); }

// Compares frame 0 of both images, with the flag of collide set that ImagesCollide leaves clear.
int32_t ImagesOverlap(uint32_t image1, int32_t x1, int32_t y1, uint32_t image2, int32_t x2,
                      int32_t y2) {
    Canvas& a = imageFrame(image1, 0);
    Canvas& b = imageFrame(image2, 0);
    return a.collide(x1, y1, b, x2, y2, true) ? 1 : 0;
}

int32_t ImagesCollide(uint32_t image1, int32_t x1, int32_t y1, int32_t frame1, uint32_t image2,
                      int32_t x2, int32_t y2, int32_t frame2) {
    // Both frames are looked up before the test, so a bad frame number raises however far apart
    // the images are.
    Canvas& a = imageFrame(image1, frame1);
    Canvas& b = imageFrame(image2, frame2);
    return a.collide(x1, y1, b, x2, y2, false) ? 1 : 0;
}

// Rectangles that only touch do not overlap.
int32_t RectsOverlap(int32_t x1, int32_t y1, int32_t width1, int32_t height1, int32_t x2,
                     int32_t y2, int32_t width2, int32_t height2) {
    // The sums are made in 64 bits, so a rectangle near the int32_t limit does not wrap round.
    // With x1 = 0 and width1 = 10, x2 = 9 overlaps and x2 = 10 does not. A rectangle of zero size
    // still overlaps one it lies strictly inside.
    return (int64_t{x2} < int64_t{x1} + width1 && int64_t{x1} < int64_t{x2} + width2 &&
            int64_t{y2} < int64_t{y1} + height1 && int64_t{y1} < int64_t{y2} + height2)
               ? 1
               : 0;
}

int32_t ImageRectOverlap(uint32_t image, int32_t x, int32_t y, int32_t rectX, int32_t rectY,
                         int32_t rectWidth, int32_t rectHeight) {
    return imageFrame(image, 0).rectCollide(x, y, rectX, rectY, rectWidth, rectHeight, true) ? 1
                                                                                             : 0;
}

int32_t ImageRectCollide(uint32_t image, int32_t x, int32_t y, int32_t frame, int32_t rectX,
                         int32_t rectY, int32_t rectWidth, int32_t rectHeight) {
    return imageFrame(image, frame).rectCollide(x, y, rectX, rectY, rectWidth, rectHeight, false)
               ? 1
               : 0;
}

// Stretches the picture over the whole buffer, whatever its own size. The buffer must be named by
// a live handle: 0 is not taken as the current one, as bufferArgument would.
int32_t LoadBuffer(uint32_t buffer, trString* bmpfile) {
    auto file = fileArgument(bmpfile);
    Canvas& target = liveBuffer(buffer);
    GraphicsDevice& device = currentDevice();
    Canvas* loaded = file ? device.loadCanvas(*file, Canvas::kVideoMemory) : nullptr;
    if (!loaded) return 0;
    // Scale factors on the diagonal, no rotation or shear: a picture of 200 x 100 for a buffer of
    // 400 x 300 gets 2 across and 3 down.
    const Matrix2 stretch{
        static_cast<float>(target.width()) / static_cast<float>(loaded->width()), 0.0f, 0.0f,
        static_cast<float>(target.height()) / static_cast<float>(loaded->height())};
    Canvas* scaled = transformCanvas(device, *loaded, stretch, 0, 0, gs().tformFilter);
    // Freed before the result is tested, so one call serves both success and failure.
    device.freeCanvas(loaded);
    if (!scaled) return 0;
    // The origin is zero during the blit so that the picture starts at the buffer's corner, and
    // the program's own origin is put back after.
    const int32_t ox = target.originX(), oy = target.originY();
    target.setOrigin(0, 0);
    target.blit(0, 0, *scaled, 0, 0, scaled->width(), scaled->height(), true);
    target.setOrigin(ox, oy);
    device.freeCanvas(scaled);
    return 1;
}

int32_t SaveBuffer(uint32_t buffer, trString* bmpfile) {
    auto file = fileArgument(bmpfile, NameUse::Changing);
    Canvas& source = liveBuffer(buffer);
    return file && writeBmp(source, *file) ? 1 : 0;
}

}  // namespace cmd

// In each text % marks an integer and $ a string, a leading % a command that returns a value, and
// = a default. The parameters stand in the order of the function's own, so a change to one side
// has to be made on the other.
void image_register(RegisterSymbolFn reg) {
    reg("%LoadImage$bmpfile", handler<&cmd::LoadImage>());
    reg("%LoadAnimImage$bmpfile%cellwidth%cellheight%first%count", handler<&cmd::LoadAnimImage>());
    reg("%CreateImage%width%height%frames=1", handler<&cmd::CreateImage>());
    reg("%CopyImage%image", handler<&cmd::CopyImage>());
    reg("FreeImage%image", handler<&cmd::FreeImage>());
    reg("%SaveImage%image$bmpfile%frame=0", handler<&cmd::SaveImage>());
    reg("GrabImage%image%x%y%frame=0", handler<&cmd::GrabImage>());
    reg("%ImageBuffer%image%frame=0", handler<&cmd::ImageBuffer>());
    reg("DrawImage%image%x%y%frame=0", handler<&cmd::DrawImage>());
    reg("DrawBlock%image%x%y%frame=0", handler<&cmd::DrawBlock>());
    reg("TileImage%image%x=0%y=0%frame=0", handler<&cmd::TileImage>());
    reg("TileBlock%image%x=0%y=0%frame=0", handler<&cmd::TileBlock>());
    reg("DrawImageRect%image%x%y%rect_x%rect_y%rect_width%rect_height%frame=0",
        handler<&cmd::DrawImageRect>());
    reg("DrawBlockRect%image%x%y%rect_x%rect_y%rect_width%rect_height%frame=0",
        handler<&cmd::DrawBlockRect>());
    reg("MaskImage%image%red%green%blue", handler<&cmd::MaskImage>());
    reg("HandleImage%image%x%y", handler<&cmd::HandleImage>());
    reg("MidHandle%image", handler<&cmd::MidHandle>());
    reg("AutoMidHandle%enable", handler<&cmd::AutoMidHandle>());
    reg("%ImageWidth%image", handler<&cmd::ImageWidth>());
    reg("%ImageHeight%image", handler<&cmd::ImageHeight>());
    reg("%ImageXHandle%image", handler<&cmd::ImageXHandle>());
    reg("%ImageYHandle%image", handler<&cmd::ImageYHandle>());
    reg("%ImagesOverlap%image1%x1%y1%image2%x2%y2", handler<&cmd::ImagesOverlap>());
    reg("%ImagesCollide%image1%x1%y1%frame1%image2%x2%y2%frame2", handler<&cmd::ImagesCollide>());
    reg("%RectsOverlap%x1%y1%width1%height1%x2%y2%width2%height2", handler<&cmd::RectsOverlap>());
    reg("%ImageRectOverlap%image%x%y%rect_x%rect_y%rect_width%rect_height",
        handler<&cmd::ImageRectOverlap>());
    reg("%ImageRectCollide%image%x%y%frame%rect_x%rect_y%rect_width%rect_height",
        handler<&cmd::ImageRectCollide>());
    reg("%LoadBuffer%buffer$bmpfile", handler<&cmd::LoadBuffer>());
    reg("%SaveBuffer%buffer$bmpfile", handler<&cmd::SaveBuffer>());
}

}  // namespace trevok
