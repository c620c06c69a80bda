// A bitmap font made from a system face: when it is made, every character is
// measured and given its place on a glyph sheet (a canvas of the device);
// the first text drawn renders every character once, white on black, into
// the sheet, and drawing text afterwards is only colour fills and masked
// rectangle copies. Every display opens with the default font, and most
// programs replace the first display or never draw text with it, so the
// rendering waits for its first use; the default font even finds its face
// (the font configuration's first reading costs more than a small program's
// whole start-up) only when it is first measured or drawn. Character codes
// are bytes of the Windows-1252 page.
//
// From C++: set the font on a canvas and call canvas.text(x, y, s), or call
// renderText directly to draw in a colour of your own choosing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace trevok {

class Canvas;
class GraphicsDevice;
namespace platform {
class FontFace;
}

class Font {
public:
    enum Style : int32_t { kBold = 1, kItalic = 2, kUnderline = 4 };

    // Renders the face into a glyph sheet of the device; null when no face
    // of that name is found or the sheet cannot be made. Glyphs are laid out
    // in rows no wider than the device's display.
    static std::unique_ptr<Font> create(GraphicsDevice& device, const std::string& faceName,
                                        int32_t height, int32_t style);
    // A font that finds the first of the faces that exists when it is first
    // measured or drawn; its canvases get the handles they would have had
    // if it had been made at once. Without any of the faces it measures 0
    // and draws nothing, as no font would.
    static std::unique_ptr<Font> createOnFirstUse(GraphicsDevice& device,
                                                  std::vector<std::string> faceNames,
                                                  int32_t height);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The font handle programs know this font by (0 until the device
    // enters it into its fonts).
    uint32_t handle() const { return handle_; }
    void setHandle(uint32_t handle) { handle_ = handle; }
    const std::string& family() { return ready().family_; }

    int32_t height() { return ready().height_; }
    int32_t maxCharWidth() { return ready().maxCharWidth_; }
    int32_t defaultChar() { return ready().defaultChar_; }

    int32_t charWidth(char c) { return ready().glyphOf(c).width; }
    int32_t stringWidth(std::string_view s);
    bool hasGlyph(int32_t c) { return ready().firstChar_ <= c && c < endChar_; }

    // Draws s in argb at (x, y) of target (moved by its origin, clipped to
    // its viewport). Only the letters reach the target; black letters are
    // drawn as (0, 0, 16) so that they differ from the scratch buffer's
    // transparent black.
    void renderText(Canvas& target, uint32_t argb, int32_t x, int32_t y, std::string_view s);

    // The glyph sheet, rendered.
    Canvas& sheet();

private:
    struct Glyph {
        uint16_t x = 0, y = 0;  // top left on the sheet
        int32_t width = 0;      // advance
    };
    explicit Font(GraphicsDevice& device);
    // Measures every character and lays out the sheet; false when the
    // sheet cannot be made.
    bool layOut(std::unique_ptr<platform::FontFace> face, uint32_t sheetHandle);
    // This font with its face found (a font made on first use finds it now).
    Font& ready() {
        if (!pendingFaces_.empty()) findPendingFace();
        return *this;
    }
    void findPendingFace();
    // Renders every glyph into the sheet, once; the face goes afterwards.
    void renderGlyphs();
    // Codes outside firstChar..endChar-1 show the default character.
    const Glyph& glyphOf(char c) const { return glyphs_[static_cast<uint8_t>(c)]; }
    bool ensureRenderBuffer(int32_t width);

    GraphicsDevice& device_;
    uint32_t handle_ = 0;
    std::string family_;
    Canvas* sheet_ = nullptr;
    // Until a font made on first use is first used: the faces to try, and
    // the handle its sheet will take.
    std::vector<std::string> pendingFaces_;
    uint32_t pendingSheetHandle_ = 0;
    // Until the glyphs are rendered: the face and what each code draws.
    std::unique_ptr<platform::FontFace> face_;
    std::vector<uint32_t> codePoints_;
    Canvas* renderBuffer_ = nullptr;
    int32_t maxCharWidth_ = 0;
    int32_t height_ = 0;
    int32_t firstChar_ = 0;
    int32_t endChar_ = 0;
    int32_t defaultChar_ = 0;
    // Indexed by the byte itself: codes outside the font already hold the
    // default character's glyph, so drawing never asks.
    std::array<Glyph, 256> glyphs_{};
};

// The Unicode code point of a Windows-1252 byte; 0 for the five bytes the
// page leaves undefined.
uint32_t windows1252ToUnicode(uint8_t code);

}  // namespace trevok
