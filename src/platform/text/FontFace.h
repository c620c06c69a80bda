// Faces found by name through fontconfig and rasterised by FreeType in
// monochrome: a glyph is ink or no ink, never a shade, so glyph sheets hold
// pure white on pure black.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace trevok::platform {

struct FaceRequest {
    std::string name;
    // Pixels from the top of the tallest glyph cell to the bottom of the
    // deepest: the face is scaled so that its ascent plus descent fills it.
    int32_t cellHeight = 12;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

class FontFace {
public:
    // Heights beyond this give no face: their glyph sheets could not be made.
    static constexpr int32_t kMaxCellHeight = 4096;
    // A code point no face maps: its glyph is the face's own missing-glyph box.
    static constexpr uint32_t kMissingGlyph = 0xFFFFFFFFu;

    // The face of that name, or of a name the font configuration makes an
    // alias of it (courier, arial and times new roman find their metric
    // twins). A name that only the generic fallback would serve finds
    // nothing: null. The generic names (monospace, sans-serif, serif) find
    // the configuration's choice for them.
    static std::unique_ptr<FontFace> open(const FaceRequest& request);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // The family actually used, for messages and tests.
    const std::string& family() const { return family_; }
    int32_t cellHeight() const { return cellHeight_; }
    int32_t ascent() const { return ascent_; }
    bool hasGlyph(uint32_t codePoint) const;
    // Advance in whole pixels; code points the face lacks measure as its
    // missing-glyph box.
    int32_t advance(uint32_t codePoint);
    // Draws the glyph with its pen at the cell's left edge, clipped to the
    // cell: ink holds width x cellHeight bytes, row by row, and each inked
    // pixel is set to 1 (others are left alone).
    void draw(uint32_t codePoint, int32_t width, std::span<uint8_t> ink);

private:
    struct Impl;
    explicit FontFace(std::unique_ptr<Impl> impl);
    bool loadGlyph(uint32_t codePoint);

    std::unique_ptr<Impl> impl_;
    std::string family_;
    int32_t cellHeight_ = 0;
    int32_t ascent_ = 0;
};

// Font files a program adds for its run: fontconfig serves their faces as
// application fonts until they are removed. Adding answers whether the file
// held a face; removing a file that was added twice keeps it once.
bool addFontFile(const std::string& path);
void removeFontFile(const std::string& path);

}  // namespace trevok::platform
