#pragma once
// Sprite sheets as text: a cell size, a cell count and one pixel grid per
// cell, one palette character per pixel. Cells may also be made from earlier
// ones (mirrored, recoloured, copied) so a left-facing walk is not drawn twice.
//
//   size 16 32
//   cells 8
//   cell 0
//   ....kkkk........
//   ...
//   cell 4 mirror 0
//   cell 24 recolor 5 y=o

#include "Palette.h"
#include "Picture.h"

#include <vector>

namespace assets {

class SpriteSheet {
public:
    SpriteSheet(const std::filesystem::path& path, const Palette& palette);

    int cellWidth() const { return cellWidth_; }
    int cellHeight() const { return cellHeight_; }
    int count() const { return int(cells_.size()); }
    const Picture& cell(int index) const { return cells_.at(index); }

    // All cells side by side in one row, the layout the game cuts frames from.
    Picture strip() const;

private:
    int cellWidth_ = 0;
    int cellHeight_ = 0;
    std::vector<Picture> cells_;
};

Picture mirrored(const Picture& picture);

}  // namespace assets
