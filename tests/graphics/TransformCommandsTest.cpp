/*
 * Runs the image transform commands the way a program calls them and checks the size, handle and
 * pixels they leave. Inside runProgram a test draws a small image through a temporary change of
 * the current buffer, transforms it, and reads it back through further commands. Arguments and
 * results are 32-bit words, so signed and floating-point values are wrapped first. The last event
 * is checked after the run, because a program stopped by an error would otherwise skip its
 * remaining checks unnoticed.
 */
#include "CommandHarness.h"

#include "graphics/GraphicsState.h"

namespace trevok::testing {
namespace {

// The event a program leaves when it ran to its end without an error.
const char* kEnded = "info Program has ended";

// Draw can use the ordinary drawing commands, because the image's buffer is current while it runs.
// The previous buffer is put back afterwards, so building an image does not change where later
// commands draw.
uint32_t imageOf(int32_t width, int32_t height, const std::function<void()>& draw) {
    uint32_t image = call("_fcreateimage", {word(width), word(height), 1});
    uint32_t previous = call("_fgraphicsbuffer");
    call("_fsetbuffer", {call("_fimagebuffer", {image, 0})});
    draw();
    call("_fsetbuffer", {previous});
    return image;
}

// The buffer is passed explicitly, so reading works whatever buffer is current. The result carries
// 0xFF in its top byte.
uint32_t pixelOf(uint32_t image, int32_t x, int32_t y) {
    return call("_freadpixel", {word(x), word(y), call("_fimagebuffer", {image, 0})});
}

struct Shape {
    // Kept unsigned as the commands return them; a negative handle would show up as a very large
    // number.
    uint32_t width, height, handleX, handleY;
    bool operator==(const Shape&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Shape& s) {
    return out << s.width << "x" << s.height << " handle " << s.handleX << "," << s.handleY;
}
Shape shapeOf(uint32_t image) {
    return {call("_fimagewidth", {image}), call("_fimageheight", {image}),
            call("_fimagexhandle", {image}), call("_fimageyhandle", {image})};
}

TEST(Transforms, NewFramesAreSizedToThePictureWithTheHandleOnTheSamePoint) {
    auto events = runProgram([] {
        struct Case {
            const char* what;
            int32_t width, height, handleX, handleY;
            std::function<void(uint32_t)> apply;
            Shape expected;
        };
        // The expected frames follow from mapping the corners of the old one with the handle as
        // the fixed point.
        const Case cases[] = {
            {"scale 2",
             10,
             10,
             5,
             5,
             [](uint32_t i) {
                 call("_fscaleimage", {i, word(2.0f), word(2.0f)});
             },
             {20, 20, 10, 10}},
            {"mirror",
             10,
             4,
             0,
             0,
             [](uint32_t i) {
                 // Columns 0 to 10 map to -10 to 0, so the handle, which stays at 0, ends up 10
                 // columns into the new frame.
                 call("_fscaleimage", {i, word(-1.0f), word(1.0f)});
             },
             {10, 4, 10, 0}},
            // cos 90 in single precision is not quite 0: one column more.
            {"rotate 90",
             10,
             4,
             0,
             0,
             [](uint32_t i) {
                 // The 4 rows become x from -4 to 0 and the 10 columns become y from 0 to 10,
                 // which puts the handle at 4,0.
                 call("_frotateimage", {i, word(90.0f)});
             },
             {5, 10, 4, 0}},
            {"resize",
             10,
             4,
             0,
             0,
             [](uint32_t i) {
                 // The arguments are the new size in pixels, not factors: 15 / 10 and 2 / 4 give
                 // scales of 1.5 and 0.5.
                 call("_fresizeimage", {i, word(15.0f), word(2.0f)});
             },
             {15, 2, 0, 0}},
            {"shear",
             4,
             4,
             0,
             0,
             [](uint32_t i) {
                 // Each x grows by its y, so the far corner 4,4 moves to 8,4 and the frame doubles
                 // in width while its height stays.
                 call("_ftformimage", {i, word(1.0f), word(0.0f), word(1.0f), word(1.0f)});
             },
             {8, 4, 0, 0}},
            // No inverse, or no area: the frame stays as it was.
            {"scale 0",
             6,
             3,
             1,
             1,
             [](uint32_t i) {
                 call("_fscaleimage", {i, word(0.0f), word(1.0f)});
             },
             {6, 3, 1, 1}},
            {"resize to 0",
             6,
             3,
             1,
             1,
             [](uint32_t i) {
                 call("_fresizeimage", {i, word(6.0f), word(0.0f)});
             },
             {6, 3, 1, 1}},
            {"singular",
             6,
             3,
             1,
             1,
             [](uint32_t i) {
                 // The determinant is 1 * 4 - 2 * 2 = 0, so there is no inverse to look up source
                 // pixels with.
                 call("_ftformimage", {i, word(1.0f), word(2.0f), word(2.0f), word(4.0f)});
             },
             {6, 3, 1, 1}},
        };
        for (const Case& c : cases) {
            uint32_t image = imageOf(c.width, c.height, [] {});
            // The handle has to be set before the transform, which turns about it and moves it
            // along.
            call("_fhandleimage", {image, word(c.handleX), word(c.handleY)});
            c.apply(image);
            EXPECT_EQ(shapeOf(image), c.expected) << c.what;
        }
    });
    EXPECT_EQ(lastEvent(events), kEnded);
}

TEST(Transforms, ScaleByOneReproducesTheColoursWithFilteringOn) {
    auto events = runProgram([] {
        // Six different colours, one per pixel, so mixing in any neighbour would show. The last is
        // 0x102030 * 6 = 0x60C120, where blue carries into green; it is still a valid 24-bit
        // colour.
        uint32_t image = imageOf(3, 2, [] {
            for (int32_t i = 0; i < 6; ++i)
                call("_fwritepixel", {word(i % 3), word(i / 3), 0x102030u * (i + 1), 0});
        });
        call("_fscaleimage", {image, word(1.0f), word(1.0f)});
        for (int32_t i = 0; i < 6; ++i)
            EXPECT_EQ(pixelOf(image, i % 3, i / 3), 0xFF000000u | (0x102030u * (i + 1)));
    });
    EXPECT_EQ(lastEvent(events), kEnded);
}

TEST(Transforms, MirrorAndRotationMovePixelsWhereExpected) {
    auto events = runProgram([] {
        // With filtering off, pixels are copied whole and can be compared exactly.
        call("_ftformfilter", {0});
        uint32_t mirrored = imageOf(4, 2, [] { call("_fwritepixel", {0, 1, 0xFF0000, 0}); });
        call("_fscaleimage", {mirrored, word(-1.0f), word(1.0f)});
        // In a width of 4, column 0 mirrors to column 3; the row stays.
        EXPECT_EQ(pixelOf(mirrored, 3, 1), 0xFFFF0000u);
        // Clockwise on the screen: the top-left corner goes to the top right.
        uint32_t turned = imageOf(4, 4, [] { call("_fwritepixel", {0, 0, 0x00FF00, 0}); });
        call("_frotateimage", {turned, word(90.0f)});
        // The picture spans columns 0 to 3; column 4 is the sliver that the
        // inexact cos adds.
        EXPECT_EQ(call("_fimagewidth", {turned}), 5u);
        EXPECT_EQ(pixelOf(turned, 3, 0), 0xFF00FF00u);
        // This corner shows the old bottom-left pixel, which was never drawn.
        EXPECT_EQ(pixelOf(turned, 0, 0), 0xFF000000u);
    });
    EXPECT_EQ(lastEvent(events), kEnded);
}

TEST(Transforms, FilteredEdgesMixWithTheMaskColour) {
    auto events = runProgram([] {
        uint32_t image = imageOf(4, 4, [] {
            call("_fcolor", {200, 200, 200});
            call("_frect", {0, 0, 4, 4, 1});
        });
        call("_fscaleimage", {image, word(1.5f), word(1.5f)});
        // The outer row samples half outside: mixed with the mask's black.
        const uint32_t edge = pixelOf(image, 0, 3) & 0xFF;
        EXPECT_GT(edge, 0u);
        EXPECT_LT(edge, 200u);
        // A pixel well inside the 6 x 6 result has only grey neighbours, so filtering leaves it at
        // exactly 200. One channel is enough to compare, since the three are equal.
        EXPECT_EQ(pixelOf(image, 3, 3) & 0xFF, 200u);
    });
    EXPECT_EQ(lastEvent(events), kEnded);
}

TEST(Transforms, TransformingTheCurrentBufferMakesTheFrontBufferCurrent) {
    auto events = runProgram([] {
        uint32_t image = imageOf(4, 4, [] {});
        // The helper has restored the earlier buffer, so the image's buffer must be made current
        // again for the transform to replace it.
        call("_fsetbuffer", {call("_fimagebuffer", {image, 0})});
        call("_fscaleimage", {image, word(2.0f), word(2.0f)});
        EXPECT_EQ(call("_fgraphicsbuffer"), call("_ffrontbuffer"));
        // Image 0 does not exist, and the error ends the program, so this call has to come last.
        call("_fscaleimage", {0, word(2.0f), word(2.0f)});
    });
    EXPECT_EQ(lastEvent(events), "error Image does not exist");
}

}  // namespace
}  // namespace trevok::testing
