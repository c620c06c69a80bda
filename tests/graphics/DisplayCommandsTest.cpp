/*
 * Runs short programs that change modes, select buffers, draw and flip, then checks the results.
 * The lambda given to runProgram is the program, and its expectations run while the display
 * exists. The check after it looks at the last event: kEnded for a full run, or the error that
 * stopped it. Pixels are read from a buffer by command or from the visible window by
 * readBackWindow, which lets a test tell drawn from shown.
 */
#include "CommandHarness.h"

#include "graphics/GraphicsState.h"

namespace trevok::testing {
namespace {

// A command that stops the program leaves its error as the last event, so this text also shows
// that the later expectations were reached.
const char* kEnded = "info Program has ended";

TEST(Display, ModuleCreationOpensTheDefaultWindowAndDrawsToItsFrontBuffer) {
    auto events = runProgram([] {
        EXPECT_EQ(call("_fgraphicswidth"), 400u);
        EXPECT_EQ(call("_fgraphicsheight"), 300u);
        EXPECT_EQ(call("_fgraphicsbuffer"), call("_ffrontbuffer"));
        EXPECT_NE(call("_ffrontbuffer"), call("_fbackbuffer"));
        // A window ignores depth: the desktop's count.
        call("_fgraphics", {320, 240, 16, 2});
        EXPECT_EQ(call("_fgraphicsdepth"), 32u);
        EXPECT_EQ(call("_fgraphicswidth"), 320u);
    });
    EXPECT_EQ(lastEvent(events), kEnded);
}

TEST(Display, GraphicsModeZeroIsAWindowOnlyWithDebugChecks) {
    for (bool debugChecks : {true, false}) {
        auto events = runProgram(
            [debugChecks] {
                call("_fgraphics", {320, 240, 0, 0});
                // Mode 0 follows the launch flag: a window at 32 bits with debug checks, full
                // screen at 16 without them.
                EXPECT_EQ(graphicsState().device->fullScreen(), !debugChecks);
                // Full screen at depth 0 takes the first depth that can be set: 16.
                EXPECT_EQ(call("_fgraphicsdepth"), debugChecks ? 32u : 16u);
            },
            debugChecks);
        EXPECT_EQ(lastEvent(events), kEnded);
    }
}

// Each program has one bad argument: mode 7, width 0 in a window, or depth 8 in full screen.
TEST(Display, IllegalModeAndImpossibleSizeAreErrorsWithoutDebugChecks) {
    EXPECT_EQ(lastEvent(runProgram(
                  [] {
                      call("_fgraphics", {320, 240, 0, 7});
                  },
                  false)),
              "error Illegal Graphics mode");
    EXPECT_EQ(lastEvent(runProgram(
                  [] {
                      call("_fgraphics", {0, 240, 0, 2});
                  },
                  false)),
              "error Unable to set graphics mode");
    EXPECT_EQ(lastEvent(runProgram(
                  [] {
                      call("_fgraphics", {320, 240, 8, 1});
                  },
                  false)),
              "error Unable to set graphics mode");
}

TEST(Display, ColourComponentsReadBackAsTheDisplayFormatHoldsThem) {
    auto events = runProgram(
        [] {
            call("_fcolor", {255, 128, 64});
            EXPECT_EQ(call("_fcolorred"), 255u);
            call("_fgraphics", {320, 240, 16, 1});
            call("_fcolor", {255, 128, 64});
            // Red has five bits at depth 16, so 255 loses its low three and reads 248. 128 and 64
            // are multiples of 8 and survive.
            EXPECT_EQ(call("_fcolorred"), 248u);
            EXPECT_EQ(call("_fcolorgreen"), 128u);
            EXPECT_EQ(call("_fcolorblue"), 64u);
            // Components wrap to a byte instead of being clamped: 300 is 0x12C, its low byte is
            // 0x2C, and five bits of that leave 0x28.
            call("_fcolor", {300, 0, 0});
            call("_fplot", {5, 5});
            EXPECT_EQ(call("_freadpixel", {5, 5, 0}), 0xFF280000u);
        },
        false);
    EXPECT_EQ(lastEvent(events), kEnded);
}

TEST(Display, BuffersOfAnOldDisplayAreDeadWithOrWithoutDebugChecks) {
    for (bool debugChecks : {true, false}) {
        auto events = runProgram(
            [] {
                // Taken before the mode change and used after it: the stale handle ends the
                // program at _fsetbuffer, not at _fgraphics.
                uint32_t old = call("_fbackbuffer");
                call("_fgraphics", {320, 240, 0, 2});
                call("_fsetbuffer", {old});
            },
            debugChecks);
        EXPECT_EQ(lastEvent(events), "error Buffer does not exist");
    }
}

TEST(Display, AWindowHasOneSurfaceUnderBothBuffers) {
    auto events = runProgram([] {
        // No flip lies between write and read, so the value can reach the front handle only
        // through a shared surface.
        call("_fwritepixel", {3, 4, 0xFF00FF, call("_fbackbuffer")});
        EXPECT_EQ(call("_freadpixel", {3, 4, call("_ffrontbuffer")}), 0xFFFF00FFu);
    });
    EXPECT_EQ(lastEvent(events), kEnded);
}

TEST(Display, AWindowShowsTheBackBufferAfterFlip) {
    auto events = runProgram([] {
        call("_fsetbuffer", {call("_fbackbuffer")});
        call("_fcolor", {0, 255, 0});
        call("_frect", {10, 20, 5, 5, 1});
        call("_fflip", {0});
        std::vector<uint32_t> shown;
        int32_t w = 0, h = 0;
        ASSERT_TRUE(graphicsState().device->readBackWindow(shown, w, h));
        ASSERT_EQ(w, 400);
        // The rectangle covers x 10 to 14 and y 20 to 24, so (12, 22) is its middle and (0, 0)
        // lies outside.
        EXPECT_EQ(shown[static_cast<size_t>(22 * w + 12)] & 0xFFFFFF, 0x00FF00u);
        EXPECT_EQ(shown[0] & 0xFFFFFF, 0u);
    });
    EXPECT_EQ(lastEvent(events), kEnded);
}

TEST(Display, AWindowFlipPresentsOnlyWhatWasCountedAsDrawn) {
    auto events = runProgram([] {
        uint32_t red = call("_fcreateimage", {1, 1, 1});
        call("_fwritepixel", {0, 0, 0xFF0000, call("_fimagebuffer", {red, 0})});
        // Settles the drawing counted so far, so that only the fast copy comes before the next
        // flip.
        call("_fflip", {0});
        // CopyPixelFast changes no count: the flip shows nothing new.
        call("_fcopypixelfast",
             {0, 0, call("_fimagebuffer", {red, 0}), 5, 5, call("_fbackbuffer")});
        call("_fflip", {0});
        EXPECT_EQ(shownAt(5, 5), 0u);
        // Drawing into the front buffer of a window and flipping shows it.
        call("_fwritepixel", {6, 6, 0x0000FF, call("_ffrontbuffer")});
        call("_fflip", {0});
        EXPECT_EQ(shownAt(6, 6), 0x0000FFu);
        // The fast copy was on the surface all along. The counted write at (6, 6) makes the flip
        // present, and (5, 5) appears with it.
        EXPECT_EQ(shownAt(5, 5), 0xFF0000u);
    });
    EXPECT_EQ(lastEvent(events), kEnded);
}

TEST(Display, AScaledWindowKeepsItsSizeAndStretchesThePicture) {
    auto events = runProgram([] {
        call("_fgraphics", {200, 100, 0, 3});
        EXPECT_EQ(call("_fgraphicswidth"), 200u);
        call("_fcolor", {255, 0, 0});
        // The 200 x 100 picture fills 400 x 300, so x doubles and y triples. This quarter lands on
        // x 200 to 399 and y 150 to 299: (210, 160) is inside, (190, 140) outside.
        call("_frect", {100, 50, 100, 50, 1});
        call("_fflip", {0});
        std::vector<uint32_t> shown;
        int32_t w = 0, h = 0;
        ASSERT_TRUE(graphicsState().device->readBackWindow(shown, w, h));
        ASSERT_EQ(w, 400);  // the default window's size
        ASSERT_EQ(h, 300);
        EXPECT_EQ(shown[static_cast<size_t>(299 * w + 399)] & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(shown[static_cast<size_t>(160 * w + 210)] & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(shown[static_cast<size_t>(140 * w + 190)] & 0xFFFFFF, 0u);
    });
    EXPECT_EQ(lastEvent(events), kEnded);
}

TEST(Display, FullScreenFlipSwapsThePagesAndShowsThemScaledInEveryDepth) {
    for (uint32_t depth : {16u, 24u, 32u}) {
        auto events = runProgram(
            [depth] {
                call("_fgraphics", {320, 240, depth, 1});
                EXPECT_EQ(call("_fgraphicsdepth"), depth);
                uint32_t front = call("_ffrontbuffer"), back = call("_fbackbuffer");
                call("_fsetbuffer", {back});
                call("_fcolor", {255, 0, 0});
                call("_fplot", {1, 1});
                EXPECT_EQ(call("_freadpixel", {1, 1, front}), 0xFF000000u);
                call("_fflip", {1});
                const uint32_t red = depth == 16 ? 0xFFF80000u : 0xFFFF0000u;
                // The handles keep their roles while the contents change places: the back page now
                // holds the old black front, which a copying flip would not give.
                EXPECT_EQ(call("_freadpixel", {1, 1, front}), red);
                EXPECT_EQ(call("_freadpixel", {1, 1, back}), 0xFF000000u);
                std::vector<uint32_t> shown;
                int32_t w = 0, h = 0;
                ASSERT_TRUE(graphicsState().device->readBackWindow(shown, w, h));
                // 320 x 240 scaled by a whole factor, centred.
                const int32_t scale = std::min(w / 320, h / 240);
                // In a 1920 x 1080 window the scale is min(6, 4) = 4 and the picture starts at
                // (320, 60), so picture pixel (1, 1) begins at (324, 64).
                const int32_t x0 = (w - 320 * scale) / 2, y0 = (h - 240 * scale) / 2;
                const uint32_t seen =
                    shown[static_cast<size_t>((y0 + scale) * w + x0 + scale)] & 0xFFFFFF;
                EXPECT_GE(seen, 0xF80000u) << std::hex << seen;
                EXPECT_EQ(seen & 0xFFFF, 0u) << std::hex << seen;
                EXPECT_EQ(shown[static_cast<size_t>(y0 * w + x0)] & 0xFFFFFF, 0u);
            },
            false);
        EXPECT_EQ(lastEvent(events), kEnded) << depth;
    }
}

TEST(Display, DriverAndModeQueriesCheckTheirIndexes) {
    auto events = runProgram([] {
        EXPECT_GE(call("_fcountgfxdrivers"), 1u);
        EXPECT_FALSE(takeText(call("_fgfxdrivername", {1})).empty());
        EXPECT_EQ(call("_fgfxmodeexists", {640, 480, 0}), 0u);
        EXPECT_EQ(call("_fgfxmodeexists", {640, 480, 16}), 1u);
        uint32_t modes = call("_fcountgfxmodes");
        ASSERT_GE(modes, 3u);
        // Modes are numbered from 1, so the count itself is the last legal index.
        EXPECT_GT(call("_fgfxmodewidth", {modes}), 0u);
        call("_fsetgfxdriver", {1});
        call("_fgfxmodewidth", {1});  // the snapshot was emptied
    });
    EXPECT_EQ(lastEvent(events), "error Illegal graphics mode index");
    EXPECT_EQ(lastEvent(runProgram([] { call("_fsetgfxdriver", {0}); })),
              "error Illegal graphics driver index");
}

TEST(Display, SetBufferResetsOriginViewportAndHandsOverTheColours) {
    auto events = runProgram([] {
        call("_forigin", {5, 5});
        call("_fviewport", {0, 0, 10, 10});
        call("_fcolor", {0, 0, 255});
        call("_fsetbuffer", {call("_fbackbuffer")});
        // With the old state this would go to (105, 105), outside the 10 x 10 viewport. Blue at
        // (100, 100) shows that both were reset and that the colour came along.
        call("_fplot", {100, 100});
        EXPECT_EQ(call("_freadpixel", {100, 100, 0}), 0xFF0000FFu);
        call("_fsetbuffer", {call("_ffrontbuffer")});
        call("_fgetcolor", {100, 100});
        EXPECT_EQ(call("_fcolorblue"), 255u);
    });
    EXPECT_EQ(lastEvent(events), kEnded);
}

TEST(Display, LockBufferNestsAndFastPixelsNeedNoOrigin) {
    auto events = runProgram([] {
        call("_forigin", {10, 10});
        call("_flockbuffer", {0});
        call("_flockbuffer", {0});
        call("_fwritepixelfast", {1, 2, 0x123456, 0});
        call("_funlockbuffer", {0});
        EXPECT_EQ(graphicsState().currentBuffer->lockCount(), 1);
        call("_funlockbuffer", {0});
        // One unlock more than there were locks: the count stays at 0.
        call("_funlockbuffer", {0});
        EXPECT_EQ(graphicsState().currentBuffer->lockCount(), 0);
        EXPECT_EQ(call("_freadpixelfast", {1, 2, 0}), 0xFF123456u);
        // _freadpixel adds the origin (10, 10), so (-9, -8) names the raw position (1, 2) of the
        // fast commands.
        EXPECT_EQ(call("_freadpixel", {word(-9), word(-8), 0}), 0xFF123456u);
    });
    EXPECT_EQ(lastEvent(events), kEnded);
}

TEST(Display, CopyRectCopiesBetweenBuffersSolid) {
    auto events = runProgram(
        [] {
            // Full screen gives two separate pages. In a window both handles share one surface,
            // and nothing would cross between buffers.
            call("_fgraphics", {320, 240, 32, 1});
            uint32_t front = call("_ffrontbuffer"), back = call("_fbackbuffer");
            call("_fwritepixel", {0, 0, 0xABCDEF, front});
            call("_fcopyrect", {0, 0, 2, 2, 30, 40, front, back});
            EXPECT_EQ(call("_freadpixel", {30, 40, back}), 0xFFABCDEFu);
        },
        false);
    EXPECT_EQ(lastEvent(events), kEnded);
}

}  // namespace
}  // namespace trevok::testing
