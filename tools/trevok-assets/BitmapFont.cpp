/*
 * Parses a font drawn as text into a map from character to glyph rows, then paints strings by
 * filling one square per 'X'. All parsing happens in the constructor, which reports malformed
 * input with its line number; the other methods only read the map. Measuring and drawing both look
 * characters up through glyph(), so a character the font lacks throws instead of leaving a gap.
 */
#include "BitmapFont.h"

#include "SourceText.h"

namespace assets {

BitmapFont::BitmapFont(const std::filesystem::path& path) {
    const SourceText source(path);
    const auto& lines = source.lines();
    size_t i = 0;
    while (i < lines.size()) {
        const auto& line = lines[i++];
        const auto words = splitWords(stripComment(line.text));
        if (words.empty()) continue;
        if (words[0] == "height" && words.size() == 2) {
            height_ = parseInt(source, line.number, words[1]);
        } else if (words[0] == "glyph" && words.size() == 2 && words[1].size() == 1) {
            // A glyph has no end marker: its rows are counted by height_, which must therefore be
            // known first.
            if (height_ <= 0) source.fail(line.number, "'glyph' before 'height'");
            Glyph glyph;
            // Rows are taken straight from the file by advancing i, so a blank line or a comment
            // inside a glyph is an error, not skipped.
            for (int row = 0; row < height_; ++row) {
                if (i >= lines.size()) source.fail(line.number, "the glyph ends early");
                const std::string text = trim(lines[i].text);
                if (text.empty() || text.find_first_not_of(".X") != std::string::npos)
                    source.fail(lines[i].number, "glyph rows are made of '.' and 'X'");
                if (row > 0 && int(text.size()) != glyph.width)
                    source.fail(lines[i].number, "glyph rows differ in width");
                glyph.width = int(text.size());
                glyph.rows.push_back(text);
                ++i;
            }
            glyphs_[words[1][0]] = std::move(glyph);
        } else if (words[0] == "space" && words.size() == 2) {
            // The empty row strings give stamp() nothing to fill, while the width still moves the
            // pen.
            glyphs_[' '] = Glyph{parseInt(source, line.number, words[1]),
                                 std::vector<std::string>(height_, "")};
        } else {
            source.fail(line.number, "expected 'height N', 'space N' or 'glyph C'");
        }
    }
}

const BitmapFont::Glyph& BitmapFont::glyph(char c) const {
    const auto found = glyphs_.find(c);
    if (found == glyphs_.end())
        throw AssetError(std::string("the font has no glyph for '") + c + "'");
    return found->second;
}

int BitmapFont::measure(const std::string& text) const {
    int width = 0;
    for (char c : text) width += glyph(c).width + 1;
    // Each glyph counted one gap after it, so the last is taken off: widths 5 and 3 give 6 + 4 - 1
    // = 9.
    return text.empty() ? 0 : width - 1;
}

void BitmapFont::stamp(Picture& picture, int x, int y, const std::string& text, int scale,
                       Rgb colour, int dx, int dy) const {
    int penX = x;
    for (char c : text) {
        const Glyph& g = glyph(c);
        for (int row = 0; row < height_; ++row)
            for (int column = 0; column < int(g.rows[row].size()); ++column)
                if (g.rows[row][column] == 'X')
                    picture.fillRect(penX + column * scale + dx, y + row * scale + dy, scale, scale,
                                     colour);
        penX += (g.width + 1) * scale;
    }
}

void BitmapFont::draw(Picture& picture, int x, int y, const std::string& text,
                      const TextStyle& style) const {
    const int s = style.scale;
    // Later passes paint over earlier ones, so the ink must come last.
    if (style.shadowed) stamp(picture, x, y, text, s, style.shadow, s, s);
    // Eight copies around the centre, each shifted by one picture pixel whatever the scale.
    if (style.outlined)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx || dy) stamp(picture, x, y, text, s, style.outline, dx, dy);
    stamp(picture, x, y, text, s, style.ink, 0, 0);
}

}  // namespace assets
