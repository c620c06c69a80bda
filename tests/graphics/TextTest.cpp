// Fonts and text on canvases of every pixel format: clipping to the
// viewport, the colour letters are drawn in, measures, and the code page.
#include "graphics/Font.h"
#include "graphics/GraphicsDevice.h"
#include "support/PixelFormats.h"

#include <gtest/gtest.h>

#include <numeric>
#include <ostream>
#include <string>

namespace trevok {
namespace {

using testing::NamedFormat;

// GoogleTest builds a new fixture for each format and test, so a test gets its own device and can
// load fonts or create canvases without affecting the next one.
class TextInFormat : public ::testing::TestWithParam<NamedFormat> {
protected:
    // A fatal failure here makes GoogleTest skip the test body, which is why the tests dereference
    // the default font without checking it again.
    void SetUp() override {
        device = GraphicsDevice::createDetached(200, 60, GetParam().format, false);
        ASSERT_NE(device, nullptr);
        ASSERT_NE(device->defaultFont(), nullptr) << "no face for the default font";
    }
    // A cleared canvas of the device with the default font, drawing in white.
    Canvas& blank(int32_t width = 160, int32_t height = 60) {
        // The canvas belongs to the device's set, and no test here frees it. Tests rely on that
        // when they hold two blank canvases side by side and compare them.
        Canvas* canvas = device->createCanvas(width, height, 0);
        canvas->setColor(0xFFFFFF);
        return *canvas;
    }
    std::unique_ptr<GraphicsDevice> device;
};

INSTANTIATE_TEST_SUITE_P(Formats, TextInFormat, ::testing::ValuesIn(testing::kPixelFormats),
                         testing::formatTestName);

// Rows of the area, '#' where a pixel is not black.
std::string picture(Canvas& canvas, const Rect& area) {
    // The mask drops the alpha byte, because an untouched pixel reads 0xFF000000 and would
    // otherwise count as ink. Right and bottom are exclusive, and each row ends in a newline, so
    // Rect{0, 0, 20, 12} gives 12 rows of 21 characters.
    std::string rows;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        for (int32_t x = area.left; x < area.right; ++x)
            rows += (canvas.getPixelFast(x, y) & 0xFFFFFF) ? '#' : '.';
        rows += '\n';
    }
    return rows;
}

TEST_P(TextInFormat, DefaultFontIsACourierTwinTwelvePixelsHigh) {
    Font& font = *device->defaultFont();
    EXPECT_EQ(font.family(), "Liberation Mono");
    EXPECT_EQ(font.height(), 12);
    // A monospace face: every printable character has the same advance.
    const int32_t advance = font.charWidth('M');
    EXPECT_GT(advance, 4);
    for (int c = 32; c < 127; ++c) EXPECT_EQ(font.charWidth(static_cast<char>(c)), advance) << c;
    // The default character may be wider than the shared advance, so the maximum has to take it
    // into account as well.
    EXPECT_EQ(font.maxCharWidth(),
              std::max(advance, font.charWidth(static_cast<char>(font.defaultChar()))));
}

TEST_P(TextInFormat, StringsCrossingEachEdgeOfTheViewportDrawOnlyInsideIt) {
    // Each string is drawn once over the whole canvas (the reference) and
    // once into a viewport; inside it the two agree, outside nothing moved.
    const Rect viewport{20, 10, 120, 40};
    struct Case {
        const char* edge;
        int32_t x, y;
    };
    // The viewport spans columns 20 to 119 and rows 10 to 39. With letters 12 pixels high, y = 5
    // covers rows 5 to 16 and crosses the top, while y = 35 covers rows 35 to 46 and crosses the
    // bottom. The text has 17 characters of at least 5 pixels, so from x = 95 it reaches 180 or
    // further and crosses the right edge.
    const Case cases[] = {
        {"left", 3, 20}, {"right", 95, 20}, {"top", 40, 5}, {"bottom", 40, 35}, {"all", 5, 4}};
    const std::string text = "WiW@gy|WiW@gy|WiW";
    for (const Case& c : cases) {
        Canvas& reference = blank();
        reference.text(c.x, c.y, text);
        Canvas& clipped = blank();
        // The call takes a width and a height, here 100 and 30, not the right and bottom edges.
        // The viewport only clips: both canvases get the same text position, and the letters must
        // land on the same pixels.
        clipped.setViewport(viewport.left, viewport.top, viewport.width(), viewport.height());
        clipped.text(c.x, c.y, text);
        int32_t inked = 0;
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 160; ++x) {
                const bool inside = x >= viewport.left && x < viewport.right && y >= viewport.top &&
                                    y < viewport.bottom;
                // Inside, the expected value comes from the reference canvas and not from a fixed
                // white, so the check holds however a format stores white. Outside, the pixel must
                // still be the opaque black of a cleared canvas.
                const uint32_t expected = inside ? reference.getPixelFast(x, y) : 0xFF000000u;
                ASSERT_EQ(clipped.getPixelFast(x, y), expected)
                    << c.edge << " at " << x << "," << y;
                inked += inside && (expected & 0xFFFFFF) != 0;
            }
        // Two empty canvases would also agree, so some ink has to be found inside the viewport for
        // the comparison to mean anything.
        EXPECT_GT(inked, 20) << c.edge;
    }
}

TEST_P(TextInFormat, TheOriginMovesTextAndWhollyOutsideStringsDrawNothing) {
    Canvas& moved = blank();
    // The origin is added to the text position, so 0,0 here lands on 30,7, the point the plain
    // canvas is given directly.
    moved.setOrigin(30, 7);
    moved.text(0, 0, "Hello");
    Canvas& plain = blank();
    plain.text(30, 7, "Hello");
    EXPECT_EQ(picture(moved, moved.bounds()), picture(plain, plain.bounds()));

    Canvas& canvas = blank();
    canvas.setViewport(20, 10, 100, 30);
    // The strings below sit right against the limits: the viewport spans columns 20 to 119 and
    // rows 10 to 39, so x = 120 and y = 40 are the first positions outside, and a string at y = -2
    // has its last row at 9. An unchanged counter shows that such calls leave the canvas
    // unmodified, which comparing pixels alone would not.
    const int32_t modCount = canvas.modCount();
    canvas.text(-200, 20, "Hello");  // ends left of the viewport
    canvas.text(120, 20, "Hello");   // starts at its right edge
    canvas.text(20, -2, "Hello");    // ends above it
    canvas.text(20, 40, "Hello");    // starts below it
    canvas.text(20, 20, "");
    EXPECT_EQ(canvas.modCount(), modCount);
}

TEST_P(TextInFormat, BlackTextIsDrawnAsDarkBlueAndTheTargetsMaskColourStillDraws) {
    Canvas& canvas = blank();
    // Colour 0 comes out as 0x000010. The grey background makes those letters visible, and since a
    // pixel may hold only one of the two values, the test also shows that letter edges are not
    // blended.
    canvas.setColor(0x000000);
    canvas.setClsColor(0x808080);
    canvas.cls();
    canvas.text(0, 0, "#####");
    Canvas& masked = blank();
    // If the target's own mask colour were treated as transparent when letters are copied onto it,
    // this text would vanish.
    masked.setMaskColor(0xFFFFFF);  // white letters on a white-masked canvas
    masked.text(0, 0, "#####");
    bool sawBlack = false, sawWhite = false;
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const uint32_t pixel = canvas.getPixelFast(x, y) & 0xFFFFFF;
            ASSERT_TRUE(pixel == 0x808080 || pixel == 0x000010) << std::hex << pixel;
            sawBlack |= pixel == 0x000010;
            // The colour is compared with what the canvas reports as its current one, not with the
            // 0xFFFFFF that was set, so a format that stores white differently still matches.
            sawWhite |= (masked.getPixelFast(x, y) & 0xFFFFFF) == (masked.colorRGB() & 0xFFFFFF);
        }
    EXPECT_TRUE(sawBlack);
    EXPECT_TRUE(sawWhite);
}

TEST_P(TextInFormat, UpperHalfOfThePageDrawsAndMeasuresLikeEveryOtherCode) {
    Font& font = *device->defaultFont();
    std::string high;
    for (int c = 128; c < 256; ++c) high += static_cast<char>(c);
    int32_t sum = 0;
    // Where char is signed these codes are negative, so charWidth has to treat them as bytes 128
    // to 255. The equal sum also shows that stringWidth adds plain advances, with no kerning
    // between letters.
    for (char c : high) sum += font.charWidth(c);
    EXPECT_EQ(font.stringWidth(high), sum);
    Canvas& canvas = blank(device->width(), 60);
    canvas.text(-5, 0, high);  // the copy clips the overhang on both sides
    canvas.text(0, 20, "\x80\xe9\xc4\xdf");
    // The area is the twelve rows of the second string only. The long string above occupies rows 0
    // to 11 and cannot supply the ink.
    EXPECT_NE(picture(canvas, Rect{0, 20, 40, 32}).find('#'), std::string::npos);
}

TEST_P(TextInFormat, CodesTheFaceLacksShowTheDefaultCharacter) {
    Font& font = *device->defaultFont();
    // The zero code needs the count constructor: a string built from the literal "\0" would stop
    // at the terminator and be empty.
    const std::string lacking[] = {"\x81", "\x8d", "\x05", std::string(1, '\0')};
    Canvas& reference = blank();
    reference.text(0, 0, std::string(1, static_cast<char>(font.defaultChar())));
    // This picture is what a code without a glyph must reproduce pixel for pixel. It has to
    // contain ink, or a code that drew nothing would match it too.
    const std::string box = picture(reference, Rect{0, 0, 20, 12});
    EXPECT_NE(box.find('#'), std::string::npos) << "the default character is a visible box";
    for (const std::string& code : lacking) {
        EXPECT_EQ(font.stringWidth(code), font.charWidth(static_cast<char>(font.defaultChar())));
        Canvas& canvas = blank();
        canvas.text(0, 0, code);
        EXPECT_EQ(picture(canvas, Rect{0, 0, 20, 12}), box)
            << static_cast<int>(static_cast<uint8_t>(code[0]));
    }
    // The euro sign of the page is the face's own glyph, not the box.
    Canvas& euro = blank();
    euro.text(0, 0, "\x80");
    EXPECT_NE(picture(euro, Rect{0, 0, 20, 12}), box);
}

TEST_P(TextInFormat, StylesChangeTheGlyphsAndUnderlineRunsUnderTheWholeString) {
    Font* plain = device->loadFont("arial", 16, 0);
    Font* bold = device->loadFont("arial", 16, Font::kBold);
    Font* italic = device->loadFont("arial", 16, Font::kItalic);
    Font* underlined = device->loadFont("arial", 16, Font::kUnderline);
    ASSERT_TRUE(plain && bold && italic && underlined);
    // Bold may keep the regular advances, so equal widths are accepted here; the pictures below
    // must differ all the same.
    EXPECT_GE(bold->stringWidth("Hello"), plain->stringWidth("Hello"));
    auto drawn = [&](Font* font) {
        Canvas& canvas = blank();
        canvas.setFont(font);
        canvas.text(0, 0, "Hello");
        return picture(canvas, Rect{0, 0, 60, 16});
    };
    const std::string base = drawn(plain);
    EXPECT_NE(drawn(bold), base);
    EXPECT_NE(drawn(italic), base);
    // One row of the underlined text is solid under the whole string.
    const std::string rows = drawn(underlined);
    // Gaps between and inside the letters break up ordinary rows, so a run of ink as long as the
    // measured string can only be the underline. The string must fit in the 60 columns of the
    // picture, or the comparison would run into the newline.
    const std::string solid(static_cast<size_t>(underlined->stringWidth("Hello")), '#');
    bool found = false;
    // The position moves from one row start to the next: 0, 61, 122 and so on. The picture ends in
    // a newline, so the last step gives rows.size() and ends the loop.
    for (size_t at = 0; at < rows.size(); at = rows.find('\n', at) + 1)
        found |= rows.compare(at, solid.size(), solid) == 0;
    EXPECT_TRUE(found) << rows;
}

// Codes 0x80 to 0x9F need a table, while 'A', 0xA0 and 0xFF map to themselves. The five undefined
// codes give 0, which callers must read as "no character".
TEST(Windows1252, HighCodesMapToTheirCharacters) {
    EXPECT_EQ(windows1252ToUnicode('A'), 0x41u);
    EXPECT_EQ(windows1252ToUnicode(0x80), 0x20ACu);
    EXPECT_EQ(windows1252ToUnicode(0x85), 0x2026u);
    EXPECT_EQ(windows1252ToUnicode(0x9F), 0x0178u);
    EXPECT_EQ(windows1252ToUnicode(0xA0), 0xA0u);
    EXPECT_EQ(windows1252ToUnicode(0xFF), 0xFFu);
    for (uint8_t undefined : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(windows1252ToUnicode(undefined), 0u);
}

TEST(FontFaces, MetricTwinsServeTheClassicNamesAndUnknownNamesGetNothing) {
    auto device = GraphicsDevice::createDetached(400, 300, PixelFormat::xrgb8888(), false);
    struct Case {
        const char* name;
        const char* family;
    };
    const Case cases[] = {{"courier", "Liberation Mono"},
                          {"Courier New", "Liberation Mono"},
                          {"arial", "Liberation Sans"},
                          {"Times New Roman", "Liberation Serif"},
                          {"DejaVu Sans", "DejaVu Sans"}};
    for (const Case& c : cases) {
        Font* font = device->loadFont(c.name, 20, 0);
        ASSERT_NE(font, nullptr) << c.name;
        EXPECT_EQ(font->family(), c.family);
        EXPECT_EQ(font->height(), 20);
        // The sheet is made of whole rows of glyphs, each as high as the font.
        EXPECT_EQ(font->sheet().height() % 20, 0);
    }
    // Counted after the successful loads, so the refused ones below must leave no half-made font
    // registered.
    const size_t fonts = device->fontCount();
    for (const char* name : {"no such face at all", "", "fonts\\missing.ttf"})
        EXPECT_EQ(device->loadFont(name, 12, 0), nullptr) << name;
    // Heights of zero, below zero and 1 << 30 (1073741824) are refused with null even though the
    // face exists.
    EXPECT_EQ(device->loadFont("arial", 0, 0), nullptr);
    EXPECT_EQ(device->loadFont("arial", -12, 0), nullptr);
    EXPECT_EQ(device->loadFont("arial", 1 << 30, 0), nullptr);
    EXPECT_EQ(device->fontCount(), fonts);
}

TEST(FontFaces, FreeingAFontGivesItsCanvasesTheDefaultAndLeavesTheDefaultAlone) {
    auto device = GraphicsDevice::createDetached(400, 300, PixelFormat::xrgb8888(), false);
    const size_t canvases = device->canvasCount();
    Font* font = device->loadFont("arial", 20, 0);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(device->canvasCount(), canvases + 2) << "a sheet and a scratch buffer";
    Canvas* canvas = device->createCanvas(50, 50, 0);
    canvas->setFont(font);
    device->backBuffer().setFont(font);
    // From here on the pointer is dead. Both canvases that used the font must already have been
    // switched to the default one.
    device->freeFont(font);
    EXPECT_EQ(canvas->font(), device->defaultFont());
    EXPECT_EQ(device->backBuffer().font(), device->defaultFont());
    // The sheet and the scratch buffer left with the font, so only the 50 x 50 canvas remains
    // above the starting count.
    EXPECT_EQ(device->canvasCount(), canvases + 1);
    // Freeing the default font is ignored, so its handle must still verify.
    device->freeFont(device->defaultFont());
    EXPECT_TRUE(device->verifyFont(device->defaultFont()->handle()));
}

// The default font finds its face only when it is first measured or drawn,
// and its sheet then takes the handle it set aside, so the device's canvases
// are numbered as if it had been made at once.
TEST(FontFaces, TheDefaultFontFindsItsFaceOnFirstUseUnderTheHandleItSetAside) {
    auto device = GraphicsDevice::createDetached(400, 300, PixelFormat::xrgb8888(), false);
    const size_t canvases = device->canvasCount();
    Canvas* later = device->createCanvas(50, 50, 0);
    Font& font = *device->defaultFont();
    // Asking for the family is the first use and triggers the search. The count then rises by two,
    // one for the later canvas and one for the sheet.
    EXPECT_EQ(font.family(), "Liberation Mono");
    EXPECT_EQ(device->canvasCount(), canvases + 2) << "the sheet joins on first use";
    // The sheet is made after the other canvas yet has the lower handle, because the number was
    // reserved earlier.
    EXPECT_LT(font.sheet().handle(), later->handle());
    EXPECT_LT(font.handle(), later->handle());
}

TEST(FontFaces, AFontMadeOnFirstUseWithoutAnyFaceMeasuresNothingAndDrawsNothing) {
    auto device = GraphicsDevice::createDetached(400, 300, PixelFormat::xrgb8888(), false);
    // Creation cannot report a missing face, since the names are tried only at first use. The font
    // is therefore never null here, and the failure shows as zero measures, even for the height of
    // 12 that was asked for.
    auto font = Font::createOnFirstUse(*device, {"no such face at all", "nor this"}, 12);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->height(), 0);
    EXPECT_EQ(font->maxCharWidth(), 0);
    EXPECT_EQ(font->stringWidth("hello"), 0);
    EXPECT_FALSE(font->hasGlyph('A'));
    Canvas* canvas = device->createCanvas(60, 20, 0);
    canvas->setColor(0xFFFFFF);
    font->renderText(*canvas, 0xFFFFFFFF, 0, 0, "hello");
    EXPECT_EQ(picture(*canvas, {0, 0, 60, 20}).find('#'), std::string::npos);
}

}  // namespace
}  // namespace trevok
