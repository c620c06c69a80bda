/*
 * Turns a text sprite sheet into finished pictures, and joins those pictures into one strip. The
 * constructor walks the source lines with a single cursor: directive lines are split into words,
 * while a drawn cell moves the same cursor on over its grid rows. Cells gather in a table of
 * optional slots, so a later line can derive a cell from one already made and a gap shows up at
 * the end. The order 'size', then 'cells', then 'cell' is enforced, and a bad line throws, so no
 * half-read sheet is ever constructed.
 */
#include "SpriteSheet.h"

#include <optional>

namespace assets {

// Column x lands at width - 1 - x: in a 16-wide picture column 0 goes to 15 and column 3 to 12. It
// writes into a new picture, since swapping in place would overwrite pixels still to be read.
Picture mirrored(const Picture& picture) {
    Picture result(picture.width(), picture.height());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            result.set(picture.width() - 1 - x, y, picture.at(x, y));
    return result;
}

namespace {

// Each pixel is compared with the untouched source, not with the result, so swaps don't chain:
// 'a=b b=c' turns a into b and leaves it there, and 'a=b b=a' exchanges the two. If two swaps
// share a left side, the later one wins.
Picture recoloured(const Picture& picture, const std::vector<std::pair<Rgb, Rgb>>& swaps) {
    Picture result = picture;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            for (const auto& [from, to] : swaps)
                if (picture.at(x, y) == from) result.set(x, y, to);
    return result;
}

}  // namespace

SpriteSheet::SpriteSheet(const std::filesystem::path& path, const Palette& palette) {
    const SourceText source(path);
    const auto& lines = source.lines();
    int count = -1;
    std::vector<std::optional<Picture>> made;

    size_t i = 0;
    // Looks up the cell that mirror, copy or recolor starts from. An empty slot fails as well, so
    // a cell can't refer to itself or to one further down the file.
    auto defined = [&](int line, const std::string& word) -> const Picture& {
        const int index = parseInt(source, line, word);
        if (index < 0 || index >= count || !made[index])
            source.fail(line, "cell " + word + " is not drawn before this line");
        return *made[index];
    };

    while (i < lines.size()) {
        const auto& line = lines[i++];
        const auto words = splitWords(stripComment(line.text));
        if (words.empty()) continue;
        if (words[0] == "size" && words.size() == 3) {
            cellWidth_ = parseInt(source, line.number, words[1]);
            cellHeight_ = parseInt(source, line.number, words[2]);
            if (cellWidth_ <= 0 || cellHeight_ <= 0)
                source.fail(line.number, "cell size must be positive");
        } else if (words[0] == "cells" && words.size() == 2) {
            // A size line accepts only positive numbers, so a width of 0 here means that no size
            // has been read yet.
            count = parseInt(source, line.number, words[1]);
            if (count <= 0 || cellWidth_ == 0)
                source.fail(line.number, "'cells' needs a positive count after 'size'");
            made.assign(count, std::nullopt);
        } else if (words[0] == "cell" && words.size() >= 2) {
            if (count < 0) source.fail(line.number, "'cell' before 'cells'");
            const int index = parseInt(source, line.number, words[1]);
            if (index < 0 || index >= count) source.fail(line.number, "cell index out of range");
            if (made[index]) source.fail(line.number, "cell drawn twice");
            if (words.size() == 2) {
                Picture cell(cellWidth_, cellHeight_);
                for (int row = 0; row < cellHeight_; ++row) {
                    if (i >= lines.size()) source.fail(line.number, "the grid ends early");
                    // Grid rows are taken raw, without stripComment, so a '#' counts as a pixel
                    // and leading blanks count towards the width. Only trailing blanks are
                    // dropped, and an empty line inside a grid fails the width check.
                    const auto& gridLine = lines[i++];
                    std::string text = gridLine.text;
                    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
                        text.pop_back();
                    if (int(text.size()) != cellWidth_)
                        source.fail(
                            gridLine.number,
                            "grid row must be " + std::to_string(cellWidth_) + " characters wide");
                    for (int column = 0; column < cellWidth_; ++column) {
                        if (!palette.hasKey(text[column]))
                            source.fail(gridLine.number, std::string("'") + text[column] +
                                                             "' is not in the palette");
                        cell.set(column, row, palette.byKey(text[column]));
                    }
                }
                made[index] = std::move(cell);
            } else if (words[2] == "mirror" && words.size() == 4) {
                made[index] = mirrored(defined(line.number, words[3]));
            } else if (words[2] == "copy" && words.size() == 4) {
                made[index] = defined(line.number, words[3]);
            } else if (words[2] == "recolor" && words.size() >= 5) {
                std::vector<std::pair<Rgb, Rgb>> swaps;
                for (size_t w = 4; w < words.size(); ++w) {
                    const auto& swap = words[w];
                    if (swap.size() != 3 || swap[1] != '=' || !palette.hasKey(swap[0]) ||
                        !palette.hasKey(swap[2]))
                        source.fail(line.number,
                                    "recolor swaps are written a=b with palette characters");
                    swaps.emplace_back(palette.byKey(swap[0]), palette.byKey(swap[2]));
                }
                made[index] = recoloured(defined(line.number, words[3]), swaps);
            } else {
                source.fail(line.number,
                            "expected 'cell N', 'cell N mirror M', 'cell N copy M' or 'cell N "
                            "recolor M a=b...'");
            }
        } else {
            source.fail(line.number, "unknown line");
        }
    }
    // Both this and a missing cell concern the whole file, so the error carries the path but no
    // line number.
    if (count < 0) throw AssetError(path.string() + ": no 'cells' line");
    for (int index = 0; index < count; ++index) {
        if (!made[index])
            throw AssetError(path.string() + ": cell " + std::to_string(index) + " is missing");
        // Cells are stored by index, whatever order the file drew them in.
        cells_.push_back(std::move(*made[index]));
    }
}

Picture SpriteSheet::strip() const {
    // Cell n starts at x = n * width: with 16-wide cells, cell 3 begins at 48.
    Picture result(cellWidth_ * count(), cellHeight_);
    for (int index = 0; index < count(); ++index)
        result.copyRect(cells_[index], 0, 0, cellWidth_, cellHeight_, index * cellWidth_, 0);
    return result;
}

}  // namespace assets
