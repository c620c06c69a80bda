#pragma once
// A small proportional pixel font, drawn as text in the assets: used for the
// title, the menu lines and the labels of the display bar.
//
//   height 7
//   glyph A
//   .XXX.
//   X...X
//   ...

#include "Picture.h"

#include <map>
#include <string>
#include <vector>

namespace assets {

struct TextStyle {
    int scale = 1;
    Rgb ink = 0xFFFFFF;
    bool outlined = false;
    Rgb outline = 0;
    bool shadowed = false;
    Rgb shadow = 0;
};

class BitmapFont {
public:
    explicit BitmapFont(const std::filesystem::path& path);

    int height() const { return height_; }
    // Width in pixels at scale 1, one blank column between glyphs.
    int measure(const std::string& text) const;
    void draw(Picture& picture, int x, int y, const std::string& text,
              const TextStyle& style) const;

private:
    struct Glyph {
        int width = 0;
        std::vector<std::string> rows;
    };
    const Glyph& glyph(char c) const;
    void stamp(Picture& picture, int x, int y, const std::string& text, int scale, Rgb colour,
               int dx, int dy) const;

    int height_ = 0;
    std::map<char, Glyph> glyphs_;
};

}  // namespace assets
