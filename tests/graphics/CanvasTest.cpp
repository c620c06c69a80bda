/*
 * Draws on small in-memory canvases and compares the resulting pixels with expected values, often
 * as text pictures. Helpers build a cleared canvas and read it back through getPixelFast, which
 * takes canvas coordinates whatever the origin. Tests on the EveryFormat fixture run once for each
 * listed pixel format and allow for the low bits that 16-bit formats drop; the others choose a
 * format themselves. Canvases are not shared between tests, but within a test the order of calls
 * matters, because viewport, origin, handle, mask and colours stay in force until set again.
 */
#include "graphics/Canvas.h"
#include "support/PixelFormats.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace trevok {
namespace {

using testing::NamedFormat;

// Clears the canvas at once, because the tests count on a known background: it reads 0xFF000000,
// which is also the mask colour a canvas starts with. A source made here is therefore transparent
// to a masked blit wherever nothing was drawn.
std::unique_ptr<Canvas> makeCanvas(const PixelFormat& format, int32_t width = 16,
                                   int32_t height = 16) {
    auto canvas =
        std::make_unique<Canvas>(Surface::create(width, height, format), 0, nullptr, nullptr);
    canvas->cls();
    return canvas;
}

// Rows of the area, '#' where the drawing colour is and '.' elsewhere.
std::string picture(Canvas& canvas, int32_t width, int32_t height) {
    // Compares with colorRGB(), the drawing colour as the format holds it, since white in 565
    // reads back as 0xFFF8FCF8. A blit's target therefore needs the source's colour set as its own
    // before its picture is taken.
    std::string rows;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x)
            rows += canvas.getPixelFast(x, y) == canvas.colorRGB() ? '#' : '.';
        rows += '\n';
    }
    return rows;
}

class EveryFormat : public ::testing::TestWithParam<NamedFormat> {};

// A format added to kPixelFormats runs through every TEST_P here, including the one in the
// reopened namespace at the end. Expectations split only on depth 16, so a new 16-bit format must
// keep five bits of red and blue for them to hold.
INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat, ::testing::ValuesIn(testing::kPixelFormats),
                         testing::formatTestName);

TEST(PixelFormat, ChannelsKeepTheirTopBitsWithoutReplication) {
    struct Case {
        PixelFormat format;
        uint32_t argb, native, readBack;
    };
    // In 565, 0xFF8040 packs as 31 << 11 | 32 << 5 | 8 = 0xFC08. Reading fills the dropped bits
    // with zeros, so red 0xFF returns as 0xF8. Formats without alpha read back 0xFF there whatever
    // went in; the 1-5-5-5 masks keep alpha's top bit, so 0x80 survives.
    const Case cases[] = {
        {PixelFormat::rgb565(), 0xFFFF8040u, 0xFC08u, 0xFFF88040u},
        {PixelFormat::rgb555(), 0xFFFF8040u, 0x7E08u, 0xFFF88040u},
        {PixelFormat::rgb565(), 0xFFFFFFFFu, 0xFFFFu, 0xFFF8FCF8u},
        {PixelFormat::rgb888(), 0x12FF8040u, 0xFF8040u, 0xFFFF8040u},
        {PixelFormat::xrgb8888(), 0x12FF8040u, 0x00FF8040u, 0xFFFF8040u},
        {PixelFormat::argb8888(), 0x12FF8040u, 0x12FF8040u, 0x12FF8040u},
        {PixelFormat::fromMasks(16, 0x8000, 0x7C00, 0x03E0, 0x001F), 0x80FF8040u, 0xFE08u,
         0x80F88040u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.format.toNative(c.argb), c.native) << std::hex << c.argb;
        EXPECT_EQ(c.format.toARGB(c.native), c.readBack) << std::hex << c.native;
        uint8_t pixel[4] = {};
        c.format.write(c.format, pixel, c.argb);
        EXPECT_EQ(c.format.loadNative(pixel), c.native);
        EXPECT_EQ(c.format.read(c.format, pixel), c.readBack);
    }
}

TEST(PixelFormat, TwentyFourBitPixelsAreBlueGreenRedBytes) {
    const PixelFormat f = PixelFormat::rgb888();
    // Exactly three bytes, so the alpha of the written colour has nowhere to go.
    uint8_t pixel[3] = {};
    f.write(f, pixel, 0xFF112233u);
    EXPECT_EQ(pixel[0], 0x33);
    EXPECT_EQ(pixel[1], 0x22);
    EXPECT_EQ(pixel[2], 0x11);
}

TEST_P(EveryFormat, ColorReadsBackAsTheFormatHoldsIt) {
    auto canvas = makeCanvas(GetParam().format);
    canvas->setColor((255u << 16) | (128u << 8) | 64u);
    const bool sixteen = GetParam().format.depth == 16;
    EXPECT_EQ(canvas->colorRGB(), sixteen ? 0xFFF88040u : 0xFFFF8040u);
    // 300 spills into bit 24, which the forced alpha overwrites: red 44.
    canvas->setColor(300u << 16);
    canvas->plot(1, 1);
    // Red 44 is 00101100 in binary; a five-bit channel keeps 00101, which reads back as 40.
    EXPECT_EQ((canvas->getPixel(1, 1) >> 16) & 0xFF, sixteen ? 40u : 44u);
    EXPECT_EQ(canvas->getPixel(1, 1) & 0xFFFF, 0u);
}

TEST_P(EveryFormat, ReadOutsideTheViewportGivesTheMaskColour) {
    auto canvas = makeCanvas(GetParam().format);
    canvas->setViewport(2, 2, 4, 4);
    EXPECT_EQ(canvas->getPixel(0, 0), 0xFF000000u);
    EXPECT_EQ(canvas->getPixel(100, -3), 0xFF000000u);
    canvas->setMaskColor(0xFF00FF);
    EXPECT_EQ(canvas->getPixel(0, 0), GetParam().format.depth == 16 ? 0xFFF800F8u : 0xFFFF00FFu);
}

TEST_P(EveryFormat, PrimitivesDrawTheExpectedPixels) {
    struct Case {
        const char* what;
        void (*draw)(Canvas&);
        const char* expected;
    };
    // The pictures show canvas positions, not drawing coordinates. With origin (2, 1) the line at
    // (1, 1) appears in column 3 of row 2, and with viewport (1, 0, 4, 4) the long line leaves
    // only columns 1 to 4. A zero width or height draws nothing, while a size of 1 still draws.
    const Case cases[] = {
        {"line, end points drawn", [](Canvas& c) { c.line(0, 0, 5, 2); },
         "##....\n..##..\n....##\n......\n"},
        {"steep line", [](Canvas& c) { c.line(1, 0, 2, 3); }, ".#....\n.#....\n..#...\n..#...\n"},
        {"coincident end points with origin",
         [](Canvas& c) {
             c.setOrigin(2, 1);
             c.line(1, 1, 1, 1);
         },
         "......\n......\n...#..\n......\n"},
        {"line clipped at both viewport edges",
         [](Canvas& c) {
             c.setViewport(1, 0, 4, 4);
             c.line(-5, 2, 10, 2);
         },
         "......\n......\n.####.\n......\n"},
        {"line wholly outside",
         [](Canvas& c) {
             c.setViewport(0, 0, 3, 3);
             c.line(4, 0, 5, 3);
         },
         "......\n......\n......\n......\n"},
        {"outline rect", [](Canvas& c) { c.rect(1, 0, 4, 3, false); },
         ".####.\n.#..#.\n.####.\n......\n"},
        {"outline rect width 1", [](Canvas& c) { c.rect(2, 0, 1, 3, false); },
         "..#...\n..#...\n..#...\n......\n"},
        {"outline rect height 1", [](Canvas& c) { c.rect(0, 1, 3, 1, false); },
         "......\n###...\n......\n......\n"},
        {"rect with no width", [](Canvas& c) { c.rect(0, 0, 0, 3, true); },
         "......\n......\n......\n......\n"},
        {"solid oval", [](Canvas& c) { c.oval(0, 0, 4, 4, true); },
         ".##...\n####..\n####..\n.##...\n"},
        {"outline oval", [](Canvas& c) { c.oval(0, 0, 4, 4, false); },
         ".##...\n#..#..\n#..#..\n.##...\n"},
        {"one-pixel oval", [](Canvas& c) { c.oval(2, 1, 1, 1, false); },
         "......\n..#...\n......\n......\n"},
        {"oval of no height", [](Canvas& c) { c.oval(0, 0, 4, 0, true); },
         "......\n......\n......\n......\n"},
        {"viewport off the canvas",
         [](Canvas& c) {
             c.setViewport(40, 40, 5, 5);
             c.rect(0, 0, 6, 4, true);
             c.plot(0, 0);
         },
         "......\n......\n......\n......\n"},
    };
    for (const Case& c : cases) {
        auto canvas = makeCanvas(GetParam().format);
        c.draw(*canvas);
        EXPECT_EQ(picture(*canvas, 6, 4), c.expected) << c.what;
    }
}

TEST_P(EveryFormat, OvalSetsExactlyOnePixelAtItsPosition) {
    auto canvas = makeCanvas(GetParam().format, 24, 24);
    canvas->oval(10, 10, 1, 1, true);
    EXPECT_EQ(canvas->getPixel(10, 10), canvas->colorRGB());
    int set = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) set += canvas->getPixel(x, y) == canvas->colorRGB();
    EXPECT_EQ(set, 1);
}

TEST_P(EveryFormat, ClsClearsExactlyTheViewportWhateverTheOrigin) {
    auto canvas = makeCanvas(GetParam().format, 8, 8);
    canvas->setClsColor(0xFFFFFF);
    // An origin this far off would push the clear out of sight if cls added it. The viewport is in
    // canvas coordinates all the same, so columns 2 to 4 of rows 3 and 4 turn white.
    canvas->setOrigin(50, 50);
    canvas->setViewport(2, 3, 3, 2);
    canvas->cls();
    canvas->setOrigin(0, 0);
    canvas->setViewport(0, 0, 8, 8);
    // picture() looks for the drawing colour, so it has to equal the clear colour for the cleared
    // area to show as '#'.
    canvas->setColor(0xFFFFFF);
    EXPECT_EQ(picture(*canvas, 6, 6), "......\n......\n......\n..###.\n..###.\n......\n");
}

TEST(Canvas, ViewportIsClippedToTheCanvasOrEmptied) {
    auto canvas = makeCanvas(PixelFormat::xrgb8888(), 10, 10);
    // Given as position and size but kept as edges: x from -5 to 5 loses its left half, and y from
    // 5 to 15 stops at 10. A viewport with nothing left on the canvas, or with a negative size,
    // becomes (0, 0, 0, 0) rather than an inverted rectangle.
    canvas->setViewport(-5, 5, 10, 10);
    EXPECT_EQ(canvas->viewport(), (Rect{0, 5, 5, 10}));
    canvas->setViewport(20, 20, 5, 5);
    EXPECT_EQ(canvas->viewport(), (Rect{0, 0, 0, 0}));
    canvas->setViewport(2, 2, -1, 4);
    EXPECT_EQ(canvas->viewport(), (Rect{0, 0, 0, 0}));
}

TEST(Canvas, LocksNestAndUnlockWithoutLockDoesNothing) {
    auto canvas = makeCanvas(PixelFormat::xrgb8888());
    // If this took the count to -1, the next lock() would bring it only to 0 and later pairs would
    // be out of step.
    canvas->unlock();
    EXPECT_EQ(canvas->lockCount(), 0);
    canvas->lock();
    canvas->lock();
    canvas->unlock();
    EXPECT_EQ(canvas->lockCount(), 1);
    canvas->unlock();
    EXPECT_EQ(canvas->lockCount(), 0);
}

TEST_P(EveryFormat, BlitClipsToTheSourceAndLandsAtTheMatchingPosition) {
    auto src = makeCanvas(GetParam().format, 4, 4);
    src->setColor(0xFFFFFF);
    src->rect(0, 0, 4, 4, true);
    auto dst = makeCanvas(GetParam().format, 8, 8);
    dst->setColor(0xFFFFFF);
    // The source rectangle starts 2 left of and 1 above the source.
    EXPECT_TRUE(dst->blit(1, 1, *src, -2, -1, 4, 4, true));
    // Of source columns -2 to 1 and rows -1 to 2, only columns 0 to 1 and rows 0 to 2 exist. The
    // target corner moves by the amount cut, from (1, 1) to (3, 2), so the remaining pixels land
    // where they would have without clipping.
    EXPECT_EQ(picture(*dst, 6, 5), "......\n......\n...##.\n...##.\n...##.\n");
    EXPECT_FALSE(dst->blit(1, 1, *src, 4, 0, 2, 2, true));
}

TEST_P(EveryFormat, BlitSubtractsTheHandleAndClipsToTheViewport) {
    auto src = makeCanvas(GetParam().format, 3, 3);
    src->setColor(0xFFFFFF);
    src->rect(0, 0, 3, 3, true);
    src->setHandle(1, 1);
    auto dst = makeCanvas(GetParam().format, 8, 8);
    dst->setColor(0xFFFFFF);
    dst->setViewport(0, 0, 2, 8);
    // The handle moves the corner from (1, 1) to (0, 0), so the sprite covers columns 0 to 2, and
    // the viewport, two columns wide, cuts off the last.
    dst->blit(1, 1, *src, 0, 0, 3, 3, true);
    EXPECT_EQ(picture(*dst, 4, 4), "##..\n##..\n##..\n....\n");
}

// A blit reaching one pixel over an edge of the viewport draws there; one
// that stops at the edge draws nothing and leaves the count alone (a flip
// has nothing new to show). The origin and the handle move both.
TEST(Canvas, BlitsAtTheViewportsEdgesDrawOnlyWhatReachesIn) {
    auto src = makeCanvas(PixelFormat::xrgb8888(), 3, 2);
    src->setColor(0xFFFFFF);
    src->rect(0, 0, 3, 2, true);
    src->setHandle(1, -1);
    struct Case {
        int32_t x, y;
        int32_t top, bottom;  // the rows drawn, bottom exclusive
        const char* row;      // each drawn row; null when nothing is drawn
    };
    // Viewport (2, 2)-(6, 5); with origin (1, 1) the blit's corner lands at (x, y + 2).
    const Case cases[] = {
        {0, 0, 2, 4, "..#....."}, {-1, 0, 0, 0, nullptr},    {5, 0, 2, 4, ".....#.."},
        {6, 0, 0, 0, nullptr},    {3, -1, 2, 3, "...###.."}, {3, -2, 0, 0, nullptr},
        {3, 2, 4, 5, "...###.."}, {3, 3, 0, 0, nullptr},
    };
    // At x = 0 the sprite's columns 0 to 2 just reach viewport column 2, while at x = -1 they end
    // at column 1. At y = 2 it takes rows 4 and 5, of which row 4 is the viewport's last; at y = 3
    // it starts outside.
    for (const Case& c : cases) {
        auto dst = makeCanvas(PixelFormat::xrgb8888(), 8, 8);
        dst->setColor(0xFFFFFF);
        dst->setViewport(2, 2, 4, 3);
        dst->setOrigin(1, 1);
        const int32_t count = dst->modCount();
        EXPECT_EQ(dst->blit(c.x, c.y, *src, 0, 0, 3, 2, false), c.row != nullptr)
            << c.x << "," << c.y;
        EXPECT_EQ(dst->modCount() != count, c.row != nullptr) << c.x << "," << c.y;
        std::string expected;
        // Cases that draw nothing have top and bottom both 0, so their null row is never made into
        // a string.
        for (int32_t y = 0; y < 8; ++y)
            expected += std::string(y >= c.top && y < c.bottom ? c.row : "........") + "\n";
        EXPECT_EQ(picture(*dst, 8, 8), expected) << c.x << "," << c.y;
    }
}

TEST(Canvas, MaskedBlitIn16BitsLeavesOutColoursThatDifferOnlyInDroppedBits) {
    // Masking compares native values: 0xFC0302 packs to 0xF800, the same as the mask 0xFF0000, and
    // is left out. 0xF00000 has red 30 instead of 31, packs to 0xF000 and is drawn.
    auto src = makeCanvas(PixelFormat::rgb565(), 3, 1);
    src->setPixel(0, 0, 0xFF0000);  // the mask colour itself
    src->setPixel(1, 0, 0xFC0302);  // same native value as the mask
    src->setPixel(2, 0, 0xF00000);  // a different native value
    src->setMaskColor(0xFF0000);
    auto dst = makeCanvas(PixelFormat::rgb565(), 3, 1);
    dst->blit(0, 0, *src, 0, 0, 3, 1, false);
    EXPECT_EQ(dst->getPixel(0, 0), 0xFF000000u);
    EXPECT_EQ(dst->getPixel(1, 0), 0xFF000000u);
    EXPECT_EQ(dst->getPixel(2, 0), 0xFFF00000u);
}

// A keyed sprite with runs of every kind: empty and full rows, runs at both
// edges, single pixels and gaps in the middle. Each opaque pixel has its own
// colour, so a run copied from the wrong column shows.
std::unique_ptr<Canvas> spanSprite(const PixelFormat& format) {
    // Column and row each move a channel by 8, one step of a five-bit channel, so the colours stay
    // distinct in 16 bits too. Pixel (1, 1) is 0x404040 + 0x080000 + 0x000800 = 0x484840; at (11,
    // 9) red is 0x98 and green 0x88, so nothing carries over. The base keeps opaque pixels away
    // from the black mask.
    static const char* const rows[] = {
        "............", "############", "#..........#", "####....####", "..########..",
        "#####.######", "......######", "######......", ".##########.", "####..####..",
    };
    auto sprite = makeCanvas(format, 12, 10);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 12; ++x)
            if (rows[y][x] == '#')
                sprite->setPixelFast(x, y, 0x404040u + (uint32_t(x) << 19) + (uint32_t(y) << 11));
    return sprite;
}

// A destination whose every pixel differs, so a transparent pixel that was
// written anyway shows.
std::unique_ptr<Canvas> patterned(const PixelFormat& format) {
    // Steps of 16, in blue by column and in green by row, survive the bits 16-bit formats drop.
    // From column 13 on, blue wraps to 0x00, 0x10 and 0x20, values that columns 0 to 12 do not
    // use.
    auto canvas = makeCanvas(format, 16, 14);
    for (int32_t y = 0; y < 14; ++y)
        for (int32_t x = 0; x < 16; ++x)
            canvas->setPixelFast(x, y, 0x102030u + (uint32_t(x) << 4) + (uint32_t(y) << 12));
    return canvas;
}

std::vector<uint32_t> pixels(Canvas& canvas) {
    std::vector<uint32_t> all;
    for (int32_t y = 0; y < canvas.height(); ++y)
        for (int32_t x = 0; x < canvas.width(); ++x) all.push_back(canvas.getPixelFast(x, y));
    return all;
}

TEST_P(EveryFormat, MaskedBlitsThroughOpaqueSpansWriteWhatTheKeyedCopyWrites) {
    struct Case {
        const char* name;
        int32_t x, y, sx, sy, width, height;
        Rect viewport;
        int32_t originX = 0, originY = 0, handleX = 0, handleY = 0;
    };
    // With origin (2, 1) and handle (6, 5), the blit at (5, 5) starts at (5 + 2 - 6, 5 + 1 - 5) =
    // (1, 1). The source rectangle starting at (-2, -2) puts the whole sprite at (2, 2).
    const Rect whole{0, 0, 16, 14};
    const Case cases[] = {
        {"inside", 2, 2, 0, 0, 12, 10, whole},
        {"off the left and top", -5, -3, 0, 0, 12, 10, whole},
        {"off the right and bottom", 9, 8, 0, 0, 12, 10, whole},
        {"part of the source", 4, 4, 3, 2, 6, 5, whole},
        {"columns inside runs", 1, 1, 5, 0, 2, 10, whole},
        {"source rectangle beyond the source", 0, 0, -2, -2, 20, 20, whole},
        {"viewport", 0, 0, 0, 0, 12, 10, Rect{3, 3, 10, 9}},
        {"origin and handle", 5, 5, 0, 0, 12, 10, whole, 2, 1, 6, 5},
        {"wholly clipped", 100, 0, 0, 0, 12, 10, whole},
        {"negative size", 2, 2, 0, 0, -3, 10, whole},
    };
    auto sprite = spanSprite(GetParam().format);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sprite->setHandle(c.handleX, c.handleY);
        // Touching the sprite starts a new state: its first masked blit takes
        // the keyed copy, the later ones the spans.
        sprite->setPixelFast(0, 0, sprite->getPixelFast(0, 0));
        // Target 0 holds the keyed copy's result, the reference for the two later blits. Each blit
        // gets a fresh pattern, so none can hide what another wrote.
        std::unique_ptr<Canvas> targets[3];
        bool drawn[3];
        for (int i = 0; i < 3; ++i) {
            targets[i] = patterned(GetParam().format);
            targets[i]->setViewport(c.viewport.left, c.viewport.top, c.viewport.width(),
                                    c.viewport.height());
            targets[i]->setOrigin(c.originX, c.originY);
            drawn[i] = targets[i]->blit(c.x, c.y, *sprite, c.sx, c.sy, c.width, c.height, false);
        }
        const bool reachesTarget = drawn[0];
        // A blit clipped to nothing prepares no spans, even when repeated.
        EXPECT_EQ(sprite->blitsBySpans(), reachesTarget);
        EXPECT_EQ(drawn[1], drawn[0]);
        EXPECT_EQ(drawn[2], drawn[0]);
        EXPECT_EQ(pixels(*targets[1]), pixels(*targets[0]));
        EXPECT_EQ(pixels(*targets[2]), pixels(*targets[0]));
    }
}

TEST(Canvas, OpaqueSpansFollowDrawingTheMaskColourAndSharedSurfaces) {
    const PixelFormat format = PixelFormat::xrgb8888();
    auto sprite = spanSprite(format);
    // Blits the same source twice, so that the second can go by spans, and checks that both agree.
    // Returns the second target's pixel (1, 1), which lies in the sprite's full row.
    auto blitTwice = [&](Canvas& source) {
        auto first = makeCanvas(format, 12, 10), second = makeCanvas(format, 12, 10);
        first->blit(0, 0, source, 0, 0, 12, 10, false);
        second->blit(0, 0, source, 0, 0, 12, 10, false);
        EXPECT_EQ(pixels(*second), pixels(*first));
        return second->getPixelFast(1, 1);
    };
    const uint32_t opaque = blitTwice(*sprite);
    ASSERT_TRUE(sprite->blitsBySpans());
    EXPECT_NE(opaque, 0xFF000000u);

    auto red = makeCanvas(format, 1, 1);
    red->setPixelFast(0, 0, 0xFF0000);
    sprite->copyPixelFast(0, 0, *red, 0, 0);  // into the empty top row, counting nothing
    // The spans used above leave the top row empty, so reusing them here would lose the red pixel.
    auto afterCopy = makeCanvas(format, 12, 10);
    afterCopy->blit(0, 0, *sprite, 0, 0, 12, 10, false);
    EXPECT_EQ(afterCopy->getPixelFast(0, 0), 0xFFFF0000u);

    sprite->setColor(0x00FF00);
    sprite->rect(0, 0, 12, 1, true);  // the empty top row now drawn
    EXPECT_EQ(blitTwice(*sprite), opaque);
    auto afterDrawing = makeCanvas(format, 12, 10);
    afterDrawing->blit(0, 0, *sprite, 0, 0, 12, 10, false);
    EXPECT_EQ(afterDrawing->getPixelFast(3, 0), 0xFF00FF00u);

    // Only the key changes, not the pixels, yet the old spans no longer hold: (1, 1) must now
    // leave the target's cleared black in place.
    sprite->setMaskColor(opaque);  // (1, 1) is now the key
    EXPECT_EQ(blitTwice(*sprite), 0xFF000000u);

    // Two canvases on one surface, as the buffers of a one-page display: what
    // one draws, the other's masked blits show at once.
    auto shared = Surface::create(12, 10, format);
    Canvas front(shared, 0, nullptr, nullptr), back(shared, 0, nullptr, nullptr);
    front.cls();
    back.setColor(0x0000FF);
    back.rect(0, 0, 4, 4, true);
    // Blitting front before back draws again lets front have spans that lack the second square;
    // the last blit must still show it at (5, 5).
    blitTwice(front);
    back.rect(4, 4, 4, 4, true);
    auto target = makeCanvas(format, 12, 10);
    target->blit(0, 0, front, 0, 0, 12, 10, false);
    EXPECT_EQ(target->getPixelFast(5, 5), 0xFF0000FFu);
}

TEST(Canvas, FastPixelAccessOutsideTheCanvasIsRefused) {
    auto canvas = makeCanvas(PixelFormat::rgb565(), 3, 3);
    canvas->setPixelFast(3, 2, 0xFFFFFF);
    canvas->setPixelFast(-1, 0, 0xFFFFFF);
    // A refused read gives 0, without alpha, unlike the 0xFF000000 of a cleared pixel.
    EXPECT_EQ(canvas->getPixelFast(3, 2), 0u);
    EXPECT_EQ(canvas->getPixelFast(2, 2), 0xFF000000u);
}

TEST(Canvas, CopyPixelMovesNativeValuesBetweenViewports) {
    auto src = makeCanvas(PixelFormat::rgb888(), 4, 4);
    auto dst = makeCanvas(PixelFormat::rgb888(), 4, 4);
    src->setPixel(1, 1, 0x123456);
    src->setOrigin(1, 0);
    dst->copyPixel(2, 2, *src, 0, 1);
    EXPECT_EQ(dst->getPixel(2, 2), 0xFF123456u);
    // (3, 3) is on the canvas but outside this viewport, so the copy must leave it black.
    dst->setViewport(0, 0, 2, 2);
    dst->copyPixel(3, 3, *src, 0, 1);
    EXPECT_EQ(dst->getPixelFast(3, 3), 0xFF000000u);
}

TEST(Canvas, FarCoordinatesDrawNothingAndDoNotOverflow) {
    auto canvas = makeCanvas(PixelFormat::xrgb8888(), 8, 8);
    // The line's length, 2^32 - 1, and the rect's right edge do not fit in 32 bits. The rect is
    // five rows high, so if it wrapped into view, row 1 of the picture would show it although the
    // line fills row 0.
    canvas->line(INT32_MIN, 0, INT32_MAX, 0);
    canvas->rect(INT32_MAX - 1, 0, INT32_MAX, 5, true);
    canvas->oval(INT32_MIN, INT32_MIN, 3, 3, true);
    EXPECT_EQ(picture(*canvas, 8, 2), "########\n........\n");
}

TEST(Canvas, CollisionsFarFromTheOriginStillMeetWhereTheyOverlap) {
    auto a = makeCanvas(PixelFormat::xrgb8888(), 4, 4);
    auto b = makeCanvas(PixelFormat::xrgb8888(), 4, 4);
    // Both canvases are filled white so that no pixel has the black mask colour and position alone
    // decides.
    a->setClsColor(0xFFFFFF);
    a->cls();
    b->setClsColor(0xFFFFFF);
    b->cls();
    // Subtracting this handle adds 2^31: at x = -2 the corner is INT32_MAX - 1, inside a's columns
    // INT32_MAX - 3 to INT32_MAX. At x = 0 it is one past INT32_MAX, next to a without overlap.
    b->setHandle(INT32_MIN, 0);
    EXPECT_TRUE(a->collide(INT32_MAX - 3, 0, *b, -2, 0, false));
    EXPECT_FALSE(a->collide(INT32_MAX - 3, 0, *b, 0, 0, false));
    EXPECT_TRUE(a->rectCollide(INT32_MAX - 3, 0, INT32_MAX - 1, 1, 1, 1, false));
    EXPECT_FALSE(a->rectCollide(INT32_MAX - 3, 0, INT32_MIN, 0, 1, 1, false));
}

}  // namespace
}  // namespace trevok

namespace trevok {
namespace {

// Random drawing never touches a pixel outside the viewport, whatever the
// origin, sizes, handles and positions (a fixed seed keeps it repeatable).
TEST_P(EveryFormat, RandomDrawingStaysInsideTheViewport) {
    uint32_t seed = 12345;
    auto next = [&seed](int32_t lo, int32_t hi) {
        // Unsigned arithmetic wraps by definition. The low bits of such a generator repeat
        // quickly, so the result is taken from bit 8 up; both ends are included, so next(-5, 30)
        // picks one of 36 values.
        seed = seed * 1103515245u + 12345u;
        return lo + static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    auto source = makeCanvas(GetParam().format, 9, 7);
    source->setClsColor(0x00FF00);
    source->cls();
    for (int round = 0; round < 300; ++round) {
        auto canvas = makeCanvas(GetParam().format, 40, 30);
        // The ranges reach past the canvas and below zero size, so the viewport can be clipped or
        // empty; with an empty one the whole canvas has to stay black.
        canvas->setViewport(next(-5, 30), next(-5, 25), next(-3, 30), next(-3, 30));
        canvas->setOrigin(next(-20, 20), next(-20, 20));
        canvas->setColor(0xFFFFFF);
        source->setHandle(next(-10, 10), next(-10, 10));
        switch (round % 6) {
            case 0: canvas->line(next(-60, 60), next(-60, 60), next(-60, 60), next(-60, 60)); break;
            case 1:
                canvas->rect(next(-30, 50), next(-30, 40), next(-5, 60), next(-5, 60), round % 2);
                break;
            case 2:
                canvas->oval(next(-30, 50), next(-30, 40), next(-5, 60), next(-5, 60),
                             round % 4 == 0);
                break;
            case 3: canvas->plot(next(-30, 50), next(-30, 40)); break;
            case 4:
                canvas->blit(next(-20, 50), next(-20, 40), *source, next(-5, 10), next(-5, 10),
                             next(-2, 15), next(-2, 15), round % 3 == 0);
                break;
            default: canvas->tile(*source, next(-20, 20), next(-20, 20), false); break;
        }
        // Read back from the canvas because clipping may have changed the random values; right and
        // bottom are exclusive.
        const Rect v = canvas->viewport();
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                const bool inside = x >= v.left && x < v.right && y >= v.top && y < v.bottom;
                if (!inside) {
                    ASSERT_EQ(canvas->getPixelFast(x, y), 0xFF000000u)
                        << "round " << round << " at " << x << "," << y;
                }
            }
    }
}

}  // namespace
}  // namespace trevok
