// A module draws into a real X window (Xvfb); a screenshot of the screen
// shows the pixels in the window.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include "graphics/GraphicsDevice.h"
#include "support/ScratchDirectory.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using trevok::testing::onPath;

struct Screenshot {
    FIBITMAP* bitmap = nullptr;
    int width = 0, height = 0;
    ~Screenshot() {
        if (bitmap) FreeImage_Unload(bitmap);
    }
    uint32_t rgb(int x, int y) const {
        RGBQUAD colour{};
        FreeImage_GetPixelColor(bitmap, static_cast<unsigned>(x),
                                static_cast<unsigned>(height - 1 - y), &colour);
        return uint32_t(colour.rgbRed) << 16 | uint32_t(colour.rgbGreen) << 8 | colour.rgbBlue;
    }
};

// Runs a module under Xvfb and takes a screenshot of the whole screen once it
// logs "drawn". TREVOK_KEEP_SCREENSHOTS=dir keeps the picture there.
void screenshotOf(const std::string& module, Screenshot& shot) {
    const fs::path base =
        fs::temp_directory_path() / ("trevok-" + module + "-" + std::to_string(getpid()));
    const std::string shotFile = base.string() + ".png";
    const std::string command = std::string("xvfb-run -a -s '-screen 0 800x600x24' sh ") +
                                TREVOK_SOURCE_DIR + "/tests/graphics/screenshot.sh " +
                                TREVOK_BUILD_DIR + "/bin/trevok-run " + TREVOK_BUILD_DIR +
                                "/tests/modules/graphics_" + module + ".tbm " + base.string() +
                                ".log " + shotFile;
    const int status = std::system(command.c_str());
    std::ifstream errors(base.string() + ".log.err");
    std::string errorText{std::istreambuf_iterator<char>(errors), {}};
    fs::remove(base.string() + ".log");
    fs::remove(base.string() + ".log.err");
    ASSERT_EQ(status, 0) << errorText;

    FreeImage_Initialise(FALSE);
    FIBITMAP* loaded = FreeImage_Load(FIF_PNG, shotFile.c_str(), 0);
    if (const char* keep = std::getenv("TREVOK_KEEP_SCREENSHOTS"))
        fs::copy_file(shotFile, fs::path(keep) / (module + ".png"),
                      fs::copy_options::overwrite_existing);
    fs::remove(shotFile);
    ASSERT_NE(loaded, nullptr);
    shot.bitmap = FreeImage_ConvertTo24Bits(loaded);
    FreeImage_Unload(loaded);
    shot.width = static_cast<int>(FreeImage_GetWidth(shot.bitmap));
    shot.height = static_cast<int>(FreeImage_GetHeight(shot.bitmap));
    ASSERT_EQ(shot.width, 800);
}

// The smallest rectangle holding every pixel of the colour; right < 0 if none.
void boundsOf(const Screenshot& shot, uint32_t colour, int& left, int& top, int& right,
              int& bottom) {
    left = shot.width, top = shot.height, right = -1, bottom = -1;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (shot.rgb(x, y) == colour) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
}

bool canTakeScreenshots() { return onPath("xvfb-run") && onPath("import"); }

TEST(RealWindow, DrawnAndFlippedPixelsShowInTheWindow) {
    if (!canTakeScreenshots()) GTEST_SKIP() << "needs xvfb-run and imagemagick";
    Screenshot shot;
    ASSERT_NO_FATAL_FAILURE(screenshotOf("draw", shot));

    // The window is where the clear colour is: 320 x 240.
    int left, top, right, bottom;
    boundsOf(shot, 0x000080, left, top, right, bottom);
    ASSERT_GE(right, 0) << "the clear colour is nowhere on the screen";
    EXPECT_EQ(right - left + 1, 320);
    EXPECT_EQ(bottom - top + 2, 240);  // the bottom row is the yellow line
    EXPECT_EQ(shot.rgb(left + 20, top + 20), 0xFF0000u);
    EXPECT_EQ(shot.rgb(left + 119, top + 79), 0xFF0000u);
    EXPECT_EQ(shot.rgb(left + 120, top + 80), 0x000080u);
    EXPECT_EQ(shot.rgb(left + 220, top + 160), 0x00FF00u);
    EXPECT_EQ(shot.rgb(left + 160, top + 239), 0xFFFF00u);
}

// Three printed lines in the real window look exactly as the same lines
// drawn on a canvas: white letters on the clear colour.
TEST(RealWindow, PrintedLinesShowAsTheCanvasDrawsThem) {
    if (!canTakeScreenshots()) GTEST_SKIP() << "needs xvfb-run and imagemagick";
    Screenshot shot;
    ASSERT_NO_FATAL_FAILURE(screenshotOf("print", shot));
    int left, top, right, bottom;
    boundsOf(shot, 0x000080, left, top, right, bottom);
    ASSERT_GE(right, 0) << "the clear colour is nowhere on the screen";
    ASSERT_EQ(right - left + 1, 400);
    ASSERT_EQ(bottom - top + 1, 300);

    auto device =
        trevok::GraphicsDevice::createDetached(400, 300, trevok::PixelFormat::xrgb8888(), false);
    trevok::Canvas& canvas = device->frontBuffer();
    canvas.setClsColor(0x000080);
    canvas.cls();
    const char* lines[] = {"Hello from Trevok!", "The quick brown fox jumps over the lazy dog.",
                           "0123456789 @#$%&*()[]{} caf\xe9 \x80"};
    for (int i = 0; i < 3; ++i) canvas.text(0, 12 * i, lines[i]);
    int letters = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const uint32_t expected = canvas.getPixelFast(x, y) & 0xFFFFFF;
            ASSERT_EQ(shot.rgb(left + x, top + y), expected) << x << "," << y;
            letters += expected == 0xFFFFFF;
        }
    EXPECT_GT(letters, 300);
}

// A full-screen display covers the whole screen even with no window manager
// to carry out the request: the picture is scaled by the largest whole factor
// that fits and letterboxed in black. Asked to show it in a window, the
// runtime opens a window of a whole multiple of the picture instead.
TEST(RealWindow, FullScreenFillsTheScreenWithAWholeScale) {
    if (!canTakeScreenshots()) GTEST_SKIP() << "needs xvfb-run and imagemagick";
    struct Case {
        int screenWidth, screenHeight, width, scale;
        bool inWindow;  // TREVOK_WINDOWED: a window at the largest whole scale within 90% of the
                        // screen
    };
    for (const Case c : {Case{800, 600, 320, 2, false}, Case{800, 600, 640, 1, false},
                         Case{1024, 768, 320, 3, false}, Case{1024, 768, 320, 2, true}}) {
        const int height = c.width * 3 / 4;
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(height) + " on " +
                     std::to_string(c.screenWidth) + " x " + std::to_string(c.screenHeight) +
                     (c.inWindow ? " in a window" : ""));
        const fs::path base =
            fs::temp_directory_path() / ("trevok-fullscreen-" + std::to_string(getpid()));
        const std::string shotFile = base.string() + ".png";
        const std::string command =
            std::string(c.inWindow ? "env TREVOK_WINDOWED=1 " : "") + "xvfb-run -a -s '-screen 0 " +
            std::to_string(c.screenWidth) + "x" + std::to_string(c.screenHeight) + "x24' sh " +
            TREVOK_SOURCE_DIR + "/tests/graphics/screenshot.sh " + TREVOK_BUILD_DIR +
            "/bin/trevok-run " + TREVOK_BUILD_DIR + "/tests/modules/graphics_fullscreen.tbm " +
            base.string() + ".log " + shotFile + " " + std::to_string(c.width);
        const int status = std::system(command.c_str());
        std::ifstream errors(base.string() + ".log.err");
        std::string errorText{std::istreambuf_iterator<char>(errors), {}};
        fs::remove(base.string() + ".log");
        fs::remove(base.string() + ".log.err");
        ASSERT_EQ(status, 0) << errorText;

        Screenshot shot;
        FreeImage_Initialise(FALSE);
        FIBITMAP* loaded = FreeImage_Load(FIF_PNG, shotFile.c_str(), 0);
        fs::remove(shotFile);
        ASSERT_NE(loaded, nullptr);
        shot.bitmap = FreeImage_ConvertTo24Bits(loaded);
        FreeImage_Unload(loaded);
        shot.width = static_cast<int>(FreeImage_GetWidth(shot.bitmap));
        shot.height = static_cast<int>(FreeImage_GetHeight(shot.bitmap));
        ASSERT_EQ(shot.width, c.screenWidth);

        const int shownW = c.width * c.scale, shownH = height * c.scale;
        const int left = (c.screenWidth - shownW) / 2, top = (c.screenHeight - shownH) / 2;
        // The red quarter at the top left, the clear colour beside it, the
        // yellow bottom line as tall as the scale, black bars around.
        EXPECT_EQ(shot.rgb(left, top), 0xFF0000u);
        EXPECT_EQ(shot.rgb(left + shownW / 4 - 1, top + shownH / 4 - 1), 0xFF0000u);
        EXPECT_EQ(shot.rgb(left + shownW / 4, top + shownH / 4), 0x000080u);
        EXPECT_EQ(shot.rgb(left + shownW - 1, top + shownH - 1 - c.scale), 0x000080u);
        EXPECT_EQ(shot.rgb(left + shownW - 1, top + shownH - c.scale), 0xFFFF00u);
        EXPECT_EQ(shot.rgb(left + shownW - 1, top + shownH - 1), 0xFFFF00u);
        if (left > 0) {
            EXPECT_EQ(shot.rgb(left - 1, top + 10), 0u);
            EXPECT_EQ(shot.rgb(left + shownW, top + 10), 0u);
        }
        if (top > 0) {
            EXPECT_EQ(shot.rgb(left + 10, top - 1), 0u);
            EXPECT_EQ(shot.rgb(left + 10, top + shownH), 0u);
        }
    }
}

}  // namespace
