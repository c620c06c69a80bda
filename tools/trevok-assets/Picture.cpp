/*
 * Holds pixels row by row in one array, and draws on them by rectangles, masked copies and plain
 * copies before saving them as PNG. The drawing methods all write through set(), which does the
 * clipping, so they need no bounds checks for the destination.
 */
#include "Picture.h"

#include "SourceText.h"

#include <FreeImage.h>

#include <memory>

namespace assets {

Picture::Picture(int width, int height, Rgb fill)
    : width_(width), height_(height), pixels_(size_t(width) * height, fill) {
    if (width <= 0 || height <= 0)
        throw AssetError("picture of " + std::to_string(width) + " x " + std::to_string(height));
}

void Picture::set(int x, int y, Rgb colour) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) pixels_[size_t(y) * width_ + x] = colour;
}

void Picture::fillRect(int x, int y, int w, int h, Rgb colour) {
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column) set(column, row, colour);
}

void Picture::drawMasked(const Picture& source, int x, int y) {
    for (int row = 0; row < source.height(); ++row)
        for (int column = 0; column < source.width(); ++column)
            if (source.at(column, row) != kMagenta)
                set(x + column, y + row, source.at(column, row));
}

void Picture::copyRect(const Picture& source, int sx, int sy, int w, int h, int dx, int dy) {
    // Only the destination is clipped. The source rectangle must lie inside `source`, because at()
    // does not check its coordinates.
    for (int row = 0; row < h; ++row)
        for (int column = 0; column < w; ++column)
            set(dx + column, dy + row, source.at(sx + column, sy + row));
}

namespace {
// Frees the bitmap on every way out of savePng, the throw after a failed save included.
struct BitmapDeleter {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
}  // namespace

void Picture::savePng(const std::filesystem::path& path) const {
    // 24 bits and no alpha: the runtime masks by colour, and a stray alpha
    // channel would only invite a loader to blend.
    std::unique_ptr<FIBITMAP, BitmapDeleter> bitmap(FreeImage_Allocate(width_, height_, 24));
    if (!bitmap) throw AssetError(path.string() + ": cannot allocate the picture");
    for (int y = 0; y < height_; ++y) {
        // FreeImage stores rows bottom-up.
        BYTE* row = FreeImage_GetScanLine(bitmap.get(), height_ - 1 - y);
        for (int x = 0; x < width_; ++x) {
            const Rgb colour = at(x, y);
            // The FI_RGBA constants hold FreeImage's byte order for the platform. BYTE keeps the
            // low eight bits, so 0xFF8000 becomes red 255, green 128, blue 0.
            row[x * 3 + FI_RGBA_RED] = BYTE(colour >> 16);
            row[x * 3 + FI_RGBA_GREEN] = BYTE(colour >> 8);
            row[x * 3 + FI_RGBA_BLUE] = BYTE(colour);
        }
    }
    if (!FreeImage_Save(FIF_PNG, bitmap.get(), path.string().c_str(), PNG_Z_BEST_COMPRESSION))
        throw AssetError(path.string() + ": cannot write the PNG file");
}

}  // namespace assets
