#pragma once
// An RGB picture in memory, written out as PNG through FreeImage. Colours
// are 0xRRGGBB; the game's mask colour is magenta.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace assets {

using Rgb = uint32_t;
inline constexpr Rgb kMagenta = 0xFF00FF;

class Picture {
public:
    Picture(int width, int height, Rgb fill = kMagenta);

    int width() const { return width_; }
    int height() const { return height_; }

    Rgb at(int x, int y) const { return pixels_[size_t(y) * width_ + x]; }
    // Writes outside the picture are dropped, so drawing code clips for free.
    void set(int x, int y, Rgb colour);
    void fillRect(int x, int y, int w, int h, Rgb colour);
    // Copies every pixel of `source` that is not magenta.
    void drawMasked(const Picture& source, int x, int y);
    // Copies a rectangle of `source` as it is, mask colour included.
    void copyRect(const Picture& source, int sx, int sy, int w, int h, int dx, int dy);

    void savePng(const std::filesystem::path& path) const;

private:
    int width_;
    int height_;
    std::vector<Rgb> pixels_;
};

}  // namespace assets
