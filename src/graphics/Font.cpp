#include "graphics/Font.h"

#include "graphics/Canvas.h"
#include "graphics/GraphicsDevice.h"
#include "platform/text/FontFace.h"
#include "runtime/HandleTable.h"

#include <algorithm>
#include <vector>

namespace trevok {

namespace {
// Every face gets the same range: 31 is the default character (the face's
// missing-glyph box), 32..255 the printable page. Control codes below 31
// fall outside and show the default character.
constexpr int32_t kFirstChar = 31;
constexpr int32_t kEndChar = 256;
constexpr int32_t kDefaultChar = 31;

// What the face draws for a code: its own glyph where it has one, the
// missing-glyph box otherwise.
uint32_t codePointFor(int32_t code, platform::FontFace& face) {
    if (code == kDefaultChar) return platform::FontFace::kMissingGlyph;
    const uint32_t unicode = windows1252ToUnicode(static_cast<uint8_t>(code));
    return unicode != 0 && face.hasGlyph(unicode) ? unicode : platform::FontFace::kMissingGlyph;
}
}  // namespace

uint32_t windows1252ToUnicode(uint8_t code) {
    // 0x80..0x9F are the page's own; everything else is Latin-1.
    static constexpr uint16_t kHigh[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
    };
    if (code >= 0x80 && code <= 0x9F) return kHigh[code - 0x80];
    return code;
}

std::unique_ptr<Font> Font::create(GraphicsDevice& device, const std::string& faceName,
                                   int32_t height, int32_t style) {
    auto face = platform::FontFace::open(platform::FaceRequest{
        faceName, height, (style & kBold) != 0, (style & kItalic) != 0, (style & kUnderline) != 0});
    if (!face) return nullptr;
    std::unique_ptr<Font> font(new Font(device));
    font->height_ = height;
    // The sheet and the scratch buffer are made now, so the device's
    // canvases are numbered as they always were; the glyphs come later.
    if (!font->layOut(std::move(face), 0)) return nullptr;
    if (!font->ensureRenderBuffer(device.width())) return nullptr;
    return font;
}

std::unique_ptr<Font> Font::createOnFirstUse(GraphicsDevice& device,
                                             std::vector<std::string> faceNames, int32_t height) {
    std::unique_ptr<Font> font(new Font(device));
    font->height_ = height;
    font->pendingSheetHandle_ = detail::nextHandleValue();
    if (!font->ensureRenderBuffer(device.width())) return nullptr;
    font->pendingFaces_ = std::move(faceNames);
    return font;
}

Font::Font(GraphicsDevice& device) : device_(device) {}

bool Font::layOut(std::unique_ptr<platform::FontFace> face, uint32_t sheetHandle) {
    family_ = face->family();
    firstChar_ = kFirstChar;
    endChar_ = kEndChar;
    defaultChar_ = kDefaultChar;
    // Measure and lay out in rows no wider than the display.
    std::vector<uint32_t> codePoints(kEndChar);
    int32_t x = 0, y = 0, sheetWidth = 0;
    const int32_t rowWidth = device_.width();
    for (int32_t c = kFirstChar; c < kEndChar; ++c) {
        codePoints[c] = codePointFor(c, *face);
        const int32_t width = face->advance(codePoints[c]);
        if (x != 0 && x + width > rowWidth) y += height_, x = 0;
        if (y > UINT16_MAX || x > UINT16_MAX) return false;
        glyphs_[c] = Glyph{static_cast<uint16_t>(x), static_cast<uint16_t>(y), width};
        x += width;
        sheetWidth = std::max(sheetWidth, x);
        maxCharWidth_ = std::max(maxCharWidth_, width);
    }
    for (int32_t c = 0; c < kFirstChar; ++c) glyphs_[c] = glyphs_[kDefaultChar];
    sheet_ = device_.createCanvas(sheetWidth, y + height_, 0, sheetHandle);
    if (!sheet_) return false;
    // White lets the fill colour through; black is copied.
    sheet_->setMaskColor(0xFFFFFF);
    face_ = std::move(face);
    codePoints_ = std::move(codePoints);
    return true;
}

void Font::findPendingFace() {
    const std::vector<std::string> names = std::move(pendingFaces_);
    pendingFaces_.clear();
    for (const std::string& name : names) {
        auto face = platform::FontFace::open(platform::FaceRequest{name, height_});
        if (!face) continue;
        if (layOut(std::move(face), pendingSheetHandle_)) return;
        break;
    }
    // No face, or no sheet for it: nothing to measure or draw.
    family_.clear();
    height_ = maxCharWidth_ = firstChar_ = endChar_ = defaultChar_ = 0;
    glyphs_.fill(Glyph{});
    face_.reset();
}

void Font::renderGlyphs() {
    if (!face_) return;
    Canvas& sheet = *sheet_;
    std::vector<uint8_t> ink;
    sheet.lock();
    const PixelFormat& format = sheet.format();
    for (int32_t c = kFirstChar; c < kEndChar; ++c) {
        const Glyph& g = glyphs_[c];
        if (g.width == 0) continue;
        ink.assign(static_cast<size_t>(g.width) * height_, 0);
        face_->draw(codePoints_[c], g.width, ink);
        for (int32_t row = 0; row < height_; ++row)
            for (int32_t col = 0; col < g.width; ++col)
                if (ink[static_cast<size_t>(row) * g.width + col])
                    format.write(format,
                                 sheet.bits() + static_cast<size_t>(g.y + row) * sheet.pitch() +
                                     static_cast<size_t>(g.x + col) * format.bytesPerPixel,
                                 0xFFFFFFFFu);
    }
    sheet.unlock();
    face_.reset();
    codePoints_ = {};
}

Canvas& Font::sheet() {
    ready().renderGlyphs();
    return *sheet_;
}

Font::~Font() {
    device_.freeCanvas(renderBuffer_);
    device_.freeCanvas(sheet_);
}

int32_t Font::stringWidth(std::string_view s) {
    ready();
    int32_t width = 0;
    for (char c : s) width += glyphOf(c).width;
    return width;
}

// The scratch buffer only grows; a string too wide for any canvas draws
// nothing.
bool Font::ensureRenderBuffer(int32_t width) {
    if (renderBuffer_ && renderBuffer_->width() >= width) return true;
    Canvas* wider = device_.createCanvas(width, height_, 0);
    if (!wider) return false;
    device_.freeCanvas(renderBuffer_);
    renderBuffer_ = wider;
    return true;
}

void Font::renderText(Canvas& target, uint32_t argb, int32_t x, int32_t y, std::string_view s) {
    const int32_t width = stringWidth(s);
    if (width <= 0 || !ensureRenderBuffer(width)) return;
    renderGlyphs();
    Canvas& buffer = *renderBuffer_;
    buffer.setColor(argb);
    if ((buffer.colorRGB() & 0xFFFFFF) == 0) buffer.setColor(0x000010);
    buffer.rect(0, 0, width, height_, true);
    // Every glyph lies inside the sheet and the buffer is wide enough for
    // the string: the copies need no clipping.
    const uint32_t white = sheet_->maskNative();
    Surface& into = buffer.surface();
    int32_t px = 0;
    for (char c : s) {
        const Glyph& g = glyphOf(c);
        into.copyFrom(sheet_->surface(), g.x, g.y, g.width, height_, px, 0, &white);
        px += g.width;
    }
    target.blit(x, y, buffer, 0, 0, width, height_, false);
}

}  // namespace trevok
