/*
 * Runs short programs that create, load, save, draw, grab and collide images, then checks pixels,
 * return values and the event that ended each program. Pictures are made by drawing: solidImage
 * fills a frame, drawInto paints details with the image as current buffer, and pixelOf reads the
 * result. These helpers issue commands, so they are called while a program runs. Files go through
 * the fixture's scratch directory, where a test can examine them after the program ends. The
 * collision tests follow an image's mask across drawing, mask colour changes and locks.
 */
#include "CommandHarness.h"
#include "support/ScratchDirectory.h"

#include "graphics/GraphicsState.h"

#include <FreeImage.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace trevok::testing {
namespace {

const char* kEnded = "info Program has ended";

class Images : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    ScratchDirectory dir_{"trevok-images"};
};

// An image whose frame 0 is filled with one colour, drawn through its buffer.
uint32_t solidImage(int32_t width, int32_t height, uint32_t red, uint32_t green, uint32_t blue) {
    uint32_t image =
        call("_fcreateimage", {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1});
    uint32_t previous = call("_fgraphicsbuffer");
    call("_fsetbuffer", {call("_fimagebuffer", {image, 0})});
    call("_fcolor", {red, green, blue});
    call("_frect", {0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1});
    // Selecting a buffer resets its origin and viewport but hands the colour over. The fill colour
    // therefore stays current after the call, and a caller that needs an origin sets it
    // afterwards.
    call("_fsetbuffer", {previous});
    return image;
}

// Inside draw, buffer handle 0 reaches the image's frame 0, because 0 stands for the current
// buffer. The caller's buffer is selected again afterwards, with the same effect on origin and
// colour as in solidImage.
void drawInto(uint32_t image, const std::function<void()>& draw) {
    uint32_t previous = call("_fgraphicsbuffer");
    call("_fsetbuffer", {call("_fimagebuffer", {image, 0})});
    draw();
    call("_fsetbuffer", {previous});
}

// Drops the opaque top byte so that tests can compare with plain 0xRRGGBB.
uint32_t pixelOf(uint32_t image, int32_t x, int32_t y, int32_t frame = 0) {
    return call("_freadpixel", {word(x), word(y), call("_fimagebuffer", {image, word(frame)})}) &
           0xFFFFFF;
}

TEST_F(Images, MissingOrUnreadableFilesLoadAsZeroWithoutAnError) {
    // The temporary stream closes at the end of the statement, so the text is written out before a
    // program tries to load it.
    std::ofstream(path("noise.txt")) << "not a picture";
    std::ofstream(path("noext")) << "not a picture";
    auto events = runProgram([this] {
        EXPECT_EQ(call("_floadimage", {str(path("missing.png"))}), 0u);
        EXPECT_EQ(call("_floadimage", {str(path("noise.txt"))}), 0u);
        EXPECT_EQ(call("_floadimage", {str(path("noext"))}), 0u);
        EXPECT_EQ(call("_floadanimimage", {str(path("missing.png")), 16, 16, 0, 1}), 0u);
        EXPECT_EQ(call("_floadbuffer", {call("_ffrontbuffer"), str(path("missing.png"))}), 0u);
    });
    EXPECT_EQ(lastEvent(events), kEnded);
}

TEST_F(Images, LoadedPicturesAreTopRowFirstAndOpaque) {
    // A 2 x 2 PNG with alpha; FreeImage stores rows bottom-up.
    FIBITMAP* bitmap = FreeImage_Allocate(2, 2, 32, 0xFF0000, 0x00FF00, 0x0000FF);
    auto setPixel = [&](unsigned x, unsigned yTop, uint32_t argb) {
        BYTE* row = FreeImage_GetScanLine(bitmap, static_cast<int>(1 - yTop));
        std::memcpy(row + 4 * x, &argb, 4);
    };
    setPixel(0, 0, 0x00FF0000);  // fully transparent red
    setPixel(1, 0, 0xFF00FF00);
    setPixel(0, 1, 0x800000FF);
    setPixel(1, 1, 0xFF123456);
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, bitmap, path("pic.png").c_str(), 0));
    FreeImage_Unload(bitmap);
    // A backslash in a program's path is a separator.
    std::string windowsStyle = path("pic.png");
    windowsStyle.replace(windowsStyle.rfind('/'), 1, "\\");
    auto events = runProgram([&] {
        uint32_t image = call("_floadimage", {str(windowsStyle)});
        ASSERT_NE(image, 0u);
        EXPECT_EQ(call("_fimagewidth", {image}), 2u);
        uint32_t buffer = call("_fimagebuffer", {image, 0});
        // The transparent red comes back as full, opaque red: alpha is dropped, and the colour is
        // neither blended nor scaled by it. The same holds for the half-transparent blue.
        EXPECT_EQ(call("_freadpixel", {0, 0, buffer}), 0xFFFF0000u);
        EXPECT_EQ(call("_freadpixel", {1, 0, buffer}), 0xFF00FF00u);
        EXPECT_EQ(call("_freadpixel", {0, 1, buffer}), 0xFF0000FFu);
        EXPECT_EQ(call("_freadpixel", {1, 1, buffer}), 0xFF123456u);
    });
    EXPECT_EQ(lastEvent(events), kEnded);
}

TEST_F(Images, SaveBufferWritesA24BitBmpBottomRowFirst) {
    auto events = runProgram([this] {
        uint32_t image = solidImage(3, 2, 0, 0, 0);
        drawInto(image, [] {
            call("_fwritepixel", {0, 0, 0x112233, 0});
            call("_fwritepixel", {2, 1, 0xAABBCC, 0});
        });
        EXPECT_EQ(call("_fsavebuffer", {call("_fimagebuffer", {image, 0}), str(path("out.bmp"))}),
                  1u);
        // A path that cannot be written gives 0, and the program still runs to its end.
        EXPECT_EQ(call("_fsaveimage", {image, str(path("dir-missing/out.bmp")), 0}), 0u);
    });
    ASSERT_EQ(lastEvent(events), kEnded);
    std::ifstream file(path("out.bmp"), std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    // Each row takes 3 x 3 = 9 bytes, padded to 12. Two rows make 24, and 54 bytes of headers
    // bring the file to 78. The assertion also keeps the fixed offsets below inside the vector.
    ASSERT_EQ(bytes.size(), 78u);
    auto at32 = [&](size_t i) {
        return bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | bytes[i + 3] << 24;
    };
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(at32(2), 78u);
    EXPECT_EQ(at32(10), 54u);
    EXPECT_EQ(at32(14), 40u);
    EXPECT_EQ(at32(18), 3u);
    EXPECT_EQ(at32(22), 2u);
    EXPECT_EQ(bytes[28], 24);
    // Bottom row (y = 1) first: its last pixel is AABBCC, then 3 zero bytes.
    const std::vector<uint8_t> bottom(bytes.begin() + 54, bytes.begin() + 66);
    EXPECT_EQ(bottom, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xCC, 0xBB, 0xAA, 0, 0, 0}));
    EXPECT_EQ(bytes[66], 0x33);
    EXPECT_EQ(bytes[67], 0x22);
    EXPECT_EQ(bytes[68], 0x11);
}

// A strip of 16 x 16 cells, cell n filled with blue n + 1.
void saveStrip(const std::string& file, int32_t width, int32_t height) {
    uint32_t strip = solidImage(width, height, 0, 0, 0);
    drawInto(strip, [&] {
        // Whole cells only: widths 64 and 70 both give four columns, and the 6 spare pixels stay
        // black. Cell 5 is column 1 of row 1 and starts at (16, 16).
        for (int32_t n = 0; n < (width / 16) * (height / 16); ++n) {
            call("_fcolor", {0, 0, static_cast<uint32_t>(n + 1)});
            call("_frect", {static_cast<uint32_t>(n % (width / 16) * 16),
                            static_cast<uint32_t>(n / (width / 16) * 16), 16, 16, 1});
        }
    });
    ASSERT_EQ(call("_fsaveimage", {strip, str(file), 0}), 1u);
    call("_ffreeimage", {strip});
}

TEST_F(Images, LoadAnimImageCutsCellsLeftToRightTopToBottom) {
    auto events = runProgram([this] {
        // Both widths hold 4 x 2 = 8 cells. At 70 the cutting must skip the spare pixels on the
        // right and go on with the next row.
        for (int32_t width : {64, 70}) {
            const std::string file = path("strip" + std::to_string(width) + ".bmp");
            saveStrip(file, width, 32);
            uint32_t anim = call("_floadanimimage", {str(file), 16, 16, 2, 6});
            ASSERT_NE(anim, 0u) << width;
            // Loading starts at cell 2, which is blue 3, so frame n shows blue n + 3. Six frames
            // use up cells 2 to 7.
            for (int32_t frame = 0; frame < 6; ++frame)
                EXPECT_EQ(pixelOf(anim, 8, 8, frame), static_cast<uint32_t>(frame + 3)) << width;
            EXPECT_EQ(call("_fimagewidth", {anim}), 16u);
        }
        // Seven frames from cell 2 would need cell 8, one past the last.
        call("_floadanimimage", {str(path("strip70.bmp")), 16, 16, 2, 7});
    });
    EXPECT_EQ(lastEvent(events), "error Not enough frames in bitmap");
}

TEST_F(Images, LoadAnimImageArgumentErrorsHoldWithoutDebugChecks) {
    // Called in the argument list, so the strip is saved while the program runs and before
    // _floadanimimage starts. Its two cells leave the tested argument as the only bad one.
    auto strip = [this] {
        saveStrip(path("s.bmp"), 32, 16);
        return str(path("s.bmp"));
    };
    EXPECT_EQ(lastEvent(runProgram(
                  [&] {
                      call("_floadanimimage", {strip(), 16, 16, 0, 0});
                  },
                  false)),
              "error Illegal frame count");
    EXPECT_EQ(lastEvent(runProgram(
                  [&] {
                      call("_floadanimimage", {strip(), 16, 16, word(-1), 1});
                  },
                  false)),
              "error Illegal first frame");
    auto events = runProgram(
        [&] {
            // A cell width of 0 is no error: the load returns 0 and the program goes on.
            EXPECT_EQ(call("_floadanimimage", {strip(), 0, 16, 0, 1}), 0u);
        },
        false);
    EXPECT_EQ(lastEvent(events), kEnded);
}

TEST_F(Images, TileImageGridPassesThroughTheDrawPosition) {
    auto events = runProgram([] {
        uint32_t tileImage = solidImage(16, 16, 0, 255, 0);
        drawInto(tileImage, [] {
            call("_fcolor", {255, 0, 0});
            call("_frect", {0, 0, 1, 16, 1});
        });
        // Column 0 of the tile is red, so red marks where each tile begins: x plus multiples of
        // 16. From -1 the visible starts are 15, 31 and 47; from 5, columns 0 to 4 belong to the
        // tile that began at -11.
        const std::pair<int32_t, std::vector<int32_t>> cases[] = {
            {-1, {15, 31, 47}},
            {-16, {0, 16, 32}},
            {5, {5, 21, 37}},
        };
        for (const auto& [x, redColumns] : cases) {
            call("_fcls");
            call("_ftileimage", {tileImage, word(x), 0, 0});
            for (int32_t column = 0; column < 48; ++column) {
                bool red =
                    std::find(redColumns.begin(), redColumns.end(), column) != redColumns.end();
                EXPECT_EQ(call("_freadpixel", {word(column), 299, 0}),
                          red ? 0xFFFF0000u : 0xFF00FF00u)
                    << "x " << x << " column " << column;
            }
        }
    });
    EXPECT_EQ(lastEvent(events), kEnded);
}

TEST_F(Images, DrawImageLeavesOutTheMaskAndPlacesTheHandle) {
    auto events = runProgram([] {
        uint32_t sprite = solidImage(4, 4, 0, 0, 0);
        drawInto(sprite, [] {
            call("_fcolor", {255, 255, 255});
            call("_fplot", {1, 1});
        });
        // A blue background tells a skipped black pixel from a drawn one.
        call("_fclscolor", {0, 0, 255});
        call("_fcls");
        call("_fhandleimage", {sprite, 1, 1});
        // The handle (1, 1) is subtracted from the position, so the white dot falls on (10, 10)
        // and the image's corner on (9, 9).
        call("_fdrawimage", {sprite, 10, 10, 0});
        EXPECT_EQ(call("_freadpixel", {10, 10, 0}), 0xFFFFFFFFu);
        EXPECT_EQ(call("_freadpixel", {9, 9, 0}), 0xFF0000FFu);  // black was left out
        call("_fdrawblock", {sprite, 10, 10, 0});
        EXPECT_EQ(call("_freadpixel", {9, 9, 0}), 0xFF000000u);
        call("_fcls");
        // The handle shifts a partial draw as well: the 1 x 1 piece taken at (1, 1) lands on (19,
        // 19).
        call("_fdrawimagerect", {sprite, 20, 20, 1, 1, 1, 1, 0});
        EXPECT_EQ(call("_freadpixel", {19, 19, 0}), 0xFFFFFFFFu);
        EXPECT_EQ(call("_fimagexhandle", {sprite}), 1u);
        call("_fmidhandle", {sprite});
        EXPECT_EQ(call("_fimageyhandle", {sprite}), 2u);
    });
    EXPECT_EQ(lastEvent(events), kEnded);
}

// Checked wherever the image would land: a draw far off the buffer, which
// copies nothing, still checks its image and frame.
TEST_F(Images, ImageChecksHoldWithoutDebugChecksAndFreeImageIgnoresUnknownHandles) {
    for (bool debugChecks : {true, false}) {
        for (uint32_t x : {0u, static_cast<uint32_t>(-100000)}) {
            auto events = runProgram(
                [x] {
                    uint32_t image = solidImage(4, 4, 1, 2, 3);
                    // Handle 0 and a second free of the same image pass without an error; the
                    // event expected below comes from the draw.
                    call("_ffreeimage", {0});
                    call("_ffreeimage", {image});
                    call("_ffreeimage", {image});
                    call("_fdrawimage", {image, x, 0, 0});
                },
                debugChecks);
            EXPECT_EQ(lastEvent(events), "error Image does not exist");
            events = runProgram(
                [x] {
                    call("_fdrawimage", {solidImage(4, 4, 1, 2, 3), x, 0, 1});
                },
                debugChecks);
            EXPECT_EQ(lastEvent(events), "error Image frame out of range");
        }
        auto events = runProgram(
            [] {
                call("_fimagewidth", {call("_fcreateimage", {4, 4, 0})});
            },
            debugChecks);
        EXPECT_EQ(lastEvent(events), "error Image frame out of range");
    }
}

TEST_F(Images, DisplayChangesFreeEveryImage) {
    auto events = runProgram([] {
        uint32_t front = call("_ffrontbuffer");
        uint32_t image = solidImage(4, 4, 1, 2, 3);
        call("_fendgraphics");  // never set by the program: only the images go
        // The display was not replaced, so its buffer handle survives while the image does not. In
        // the second program _fgraphics replaces the display, and the image goes too.
        EXPECT_EQ(call("_ffrontbuffer"), front);
        call("_fimagewidth", {image});
    });
    EXPECT_EQ(lastEvent(events), "error Image does not exist");
    events = runProgram([] {
        uint32_t image = solidImage(4, 4, 1, 2, 3);
        call("_fgraphics", {320, 240, 0, 2});
        call("_fdrawimage", {image, 0, 0, 0});
    });
    EXPECT_EQ(lastEvent(events), "error Image does not exist");
}

TEST_F(Images, FreeingTheImageThatIsTheCurrentBufferMakesTheFrontBufferCurrent) {
    auto events = runProgram([] {
        // With the back buffer current beforehand, the check can tell a switch to the front buffer
        // from a return to the previous one.
        call("_fsetbuffer", {call("_fbackbuffer")});
        uint32_t image = solidImage(4, 4, 1, 2, 3);
        call("_fsetbuffer", {call("_fimagebuffer", {image, 0})});
        call("_forigin", {3, 3});
        call("_ffreeimage", {image});
        EXPECT_EQ(call("_fgraphicsbuffer"), call("_ffrontbuffer"));
        EXPECT_EQ(graphicsState().currentBuffer->originX(), 0);
    });
    EXPECT_EQ(lastEvent(events), kEnded);
}

TEST_F(Images, CopyImageIsIndependentAndKeepsHandleAndMask) {
    auto events = runProgram([] {
        uint32_t image = solidImage(4, 4, 10, 20, 30);
        call("_fhandleimage", {image, 2, 3});
        call("_fmaskimage", {image, 10, 20, 30});
        uint32_t copy = call("_fcopyimage", {image});
        drawInto(image, [] { call("_fcls"); });
        EXPECT_EQ(pixelOf(copy, 0, 0), 0x0A141Eu);
        EXPECT_EQ(call("_fimagexhandle", {copy}), 2u);
        EXPECT_EQ(call("_fimageyhandle", {copy}), 3u);
        EXPECT_EQ(call("_fimageyhandle", {image}), 3u);
        // Handle (2, 3) puts the copy's corner at (8, 7). Its pixels all have the mask colour (10,
        // 20, 30), so the black background remains.
        call("_fdrawimage", {copy, 10, 10, 0});
        EXPECT_EQ(call("_freadpixel", {8, 7, 0}), 0xFF000000u);  // all mask: nothing drawn
    });
    EXPECT_EQ(lastEvent(events), kEnded);
}

TEST_F(Images, GrabImageTakesWhatDrawImageWouldCover) {
    auto events = runProgram([] {
        call("_fwritepixel", {20, 30, 0x445566, 0});
        uint32_t image = call("_fcreateimage", {4, 4, 1});
        call("_fhandleimage", {image, 1, 1});
        // Grabbing at (21, 31) with handle (1, 1) starts at (20, 30), so the marked pixel arrives
        // in the image's corner.
        call("_fgrabimage", {image, 21, 31, 0});
        EXPECT_EQ(pixelOf(image, 0, 0), 0x445566u);
    });
    EXPECT_EQ(lastEvent(events), kEnded);
}

TEST_F(Images, LoadBufferStretchesTheFileAndKeepsTheOrigin) {
    auto events = runProgram([this] {
        uint32_t small = solidImage(2, 2, 0, 0, 0);
        drawInto(small, [] { call("_fwritepixel", {1, 1, 0xFF0000, 0}); });
        call("_fsaveimage", {small, str(path("small.bmp")), 0});
        // The 2 x 2 file covers 400 x 300, so its red pixel fills x from 200 and y from 150. With
        // the filter off the edge is sharp, and (199, 149) can be checked as pure black.
        call("_ftformfilter", {0});
        call("_forigin", {7, 9});
        EXPECT_EQ(call("_floadbuffer", {call("_ffrontbuffer"), str(path("small.bmp"))}), 1u);
        // The load neither used nor reset the origin. It goes back to 0 next because _freadpixel
        // would add it to the coordinates.
        EXPECT_EQ(graphicsState().currentBuffer->originX(), 7);
        call("_forigin", {0, 0});
        EXPECT_EQ(call("_freadpixel", {399, 299, 0}), 0xFFFF0000u);
        EXPECT_EQ(call("_freadpixel", {200, 150, 0}), 0xFFFF0000u);
        EXPECT_EQ(call("_freadpixel", {199, 149, 0}), 0xFF000000u);
    });
    EXPECT_EQ(lastEvent(events), kEnded);
}

// ---- collisions --------------------------------------------------------------

TEST_F(Images, CollisionsTestPixelsOverlapsTestRectangles) {
    auto events = runProgram([] {
        // 33 wide, solid only in column 32 (the second mask word of each row).
        uint32_t post = solidImage(33, 4, 0, 0, 0);
        drawInto(post, [] {
            call("_fcolor", {255, 255, 255});
            call("_frect", {32, 0, 1, 4, 1});
        });
        uint32_t other = call("_fcopyimage", {post});
        EXPECT_EQ(call("_fimagescollide", {post, 0, 0, 0, other, 0, 0, 0}), 1u);
        // One step to the right puts the solid columns at 32 and 33. At -32 the second post stands
        // at column 0, where the first is empty. The rectangles still share pixels, as the overlap
        // check shows.
        EXPECT_EQ(call("_fimagescollide", {post, 0, 0, 0, other, 1, 0, 0}), 0u);
        EXPECT_EQ(call("_fimagescollide", {post, 0, 0, 0, other, word(-32), 2, 0}), 0u);
        EXPECT_EQ(call("_fimagesoverlap", {post, 0, 0, other, 1, 0}), 1u);
        // A dot meets the post wherever it lands on column 32.
        uint32_t dot = solidImage(1, 1, 9, 9, 9);
        for (int32_t x = 0; x < 40; ++x)
            EXPECT_EQ(call("_fimagescollide", {post, 0, 0, 0, dot, word(x), 2, 0}),
                      x == 32 ? 1u : 0u)
                << x;
        EXPECT_EQ(call("_fimagescollide", {dot, word(37), 2, 0, post, 5, 0, 0}), 1u);
        // Columns 30 and 31 stop just short of the post; width 3 in the next check reaches column
        // 32.
        EXPECT_EQ(call("_fimagerectcollide", {post, 0, 0, 0, 30, 0, 2, 4}), 0u);
        EXPECT_EQ(call("_fimagerectcollide", {post, 0, 0, 0, 30, 3, 3, 1}), 1u);
        EXPECT_EQ(call("_fimagerectoverlap", {post, 0, 0, 30, 0, 2, 4}), 1u);
        EXPECT_EQ(call("_fimagerectoverlap", {post, 0, 0, 33, 0, 2, 4}), 0u);
    });
    EXPECT_EQ(lastEvent(events), kEnded);
}

TEST_F(Images, AFrameMeetsItselfOnePixelOverWhereTwoSolidPixelsAreAdjacent) {
    auto events = runProgram([] {
        uint32_t image = solidImage(40, 3, 0, 0, 0);
        drawInto(image, [] {
            // Even columns are solid, on both sides of the 32-bit word boundary. A shift of 1 sets
            // even against odd, a shift of 2 even against even.
            for (int32_t x = 0; x < 40; x += 2) call("_fwritepixel", {word(x), 1, 0xFFFFFF, 0});
        });
        EXPECT_EQ(call("_fimagescollide", {image, 0, 0, 0, image, 1, 0, 0}), 0u);
        EXPECT_EQ(call("_fimagescollide", {image, 0, 0, 0, image, 2, 0, 0}), 1u);
        // Column 35 fills the gap between 34 and 36, so a shift of 1 now makes solid pixels meet.
        // The mask must pick this up although earlier calls have already used it.
        drawInto(image, [] { call("_fwritepixel", {35, 1, 0xFFFFFF, 0}); });
        EXPECT_EQ(call("_fimagescollide", {image, 0, 0, 0, image, 1, 0, 0}), 1u);
    });
    EXPECT_EQ(lastEvent(events), kEnded);
}

TEST_F(Images, MasksFollowDrawingButNotANewMaskColour) {
    auto events = runProgram([] {
        // Black is the initial mask colour, so a begins with no solid pixel, while b is solid
        // throughout.
        uint32_t a = solidImage(8, 8, 0, 0, 0);
        uint32_t b = solidImage(8, 8, 50, 50, 50);
        EXPECT_EQ(call("_fimagescollide", {a, 0, 0, 0, b, 0, 0, 0}), 0u);
        // Black no longer equals the mask colour, yet the mask keeps its bits until something is
        // drawn.
        call("_fmaskimage", {a, 1, 1, 1});
        EXPECT_EQ(call("_fimagescollide", {a, 0, 0, 0, b, 0, 0, 0}), 0u);
        drawInto(a, [] { call("_fplot", {100, 100}); });  // outside: touches nothing
        EXPECT_EQ(call("_fimagescollide", {a, 0, 0, 0, b, 0, 0, 0}), 0u);
        // Drawing refreshes the touched row with the new mask colour: row 3
        // is solid now, rows 4 to 7 are not yet.
        drawInto(a, [] {
            call("_fcolor", {0, 0, 0});
            call("_fplot", {3, 3});
        });
        // At y 0, b covers row 3. At y 4 it covers rows 4 to 7, whose bits still follow the old
        // mask colour.
        EXPECT_EQ(call("_fimagescollide", {a, 0, 0, 0, b, 0, 0, 0}), 1u);
        EXPECT_EQ(call("_fimagescollide", {a, 0, 0, 0, b, 0, 4, 0}), 0u);
        // Drawn under a lock: the outermost unlock refreshes the whole mask.
        drawInto(a, [] {
            call("_flockbuffer", {0});
            call("_fwritepixelfast", {5, 6, 0x000000, 0});
            call("_funlockbuffer", {0});
        });
        EXPECT_EQ(call("_fimagescollide", {a, 0, 0, 0, b, 0, 4, 0}), 1u);
    });
    EXPECT_EQ(lastEvent(events), kEnded);
}

TEST(RectsOverlap, TouchingRectanglesDoNotOverlap) {
    auto events = runProgram([] {
        // Ranges leave out their far end: 0 with width 10 covers 0 to 9, so a start at 10 misses
        // and a start at 9 shares one column. The last check does the same for rows.
        EXPECT_EQ(call("_frectsoverlap", {0, 0, 10, 10, 10, 0, 10, 10}), 0u);
        EXPECT_EQ(call("_frectsoverlap", {0, 0, 10, 10, 9, 0, 10, 10}), 1u);
        EXPECT_EQ(call("_frectsoverlap", {0, 0, 10, 10, 0, 10, 10, 10}), 0u);
    });
    EXPECT_EQ(lastEvent(events), kEnded);
}

}  // namespace
}  // namespace trevok::testing
