// Showing a display in the application window (SDL2): the screens and their
// modes, a renderer with a streaming texture that the front buffer is
// uploaded to, full screen as a desktop-sized window that scales the picture,
// and the vertical blank.
#pragma once

#include "platform/window/Window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;

namespace trevok::platform {

// A pixel layout by its bytes per pixel (16, 24 or 32) and channel masks.
struct PixelLayout {
    int32_t depth = 32;
    uint32_t alpha = 0, red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;
};

struct ScreenMode {
    int32_t width, height, depth;
    bool operator==(const ScreenMode&) const = default;
};

struct ScreenInfo {
    std::string name;
    std::vector<ScreenMode>
        modes;  // the screen's own modes, then the classic sizes it can show scaled
    int32_t desktopWidth = 0, desktopHeight = 0;
    PixelLayout desktopLayout;
    int32_t refreshRate = 60;
};

// Every screen, in the video system's order.
std::vector<ScreenInfo> listScreens();

// The layout canvases of a display of this depth use (0: the desktop's).
PixelLayout layoutForDepth(int32_t depth, const PixelLayout& desktop);

// FullScreenInWindow is a full-screen display that the person running the
// program asked to see in a window: it opens at the largest whole multiple of
// the display's size that fits the screen, and the picture stretches with
// the window as in a scaled window.
enum class PresentMode { Window, ScaledWindow, FullScreen, FullScreenInWindow };

struct Point {
    int32_t x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// Where a picture lands in a window's client area in each mode, and the one
// mapping between the two coordinate systems: window events become picture
// positions, and a picture position becomes the window point the pointer is
// put on. Both directions are here so they cannot disagree: a pointer put at
// a picture position reads back as that position wherever the picture is
// shown at least 1:1.
class PictureFit {
public:
    PictureFit(PresentMode mode, int32_t pictureWidth, int32_t pictureHeight, int32_t clientWidth,
               int32_t clientHeight);

    // The picture's rectangle in the client area: 1:1 at the top left in a
    // window, stretched over the whole client area in a scaled window, scaled
    // by a whole factor where it fits (else shrunk to fit) and centred in
    // full screen.
    struct Rect {
        int32_t x = 0, y = 0, width = 0, height = 0;
    };
    const Rect& target() const { return target_; }

    // A client position as a picture position, kept inside the picture.
    Point toPicture(Point client) const;
    // A picture position as the first client position that maps back to it.
    Point toClient(Point picture) const;

private:
    int32_t pictureWidth_, pictureHeight_;
    Rect target_;
};

// What the environment asks of every display: TREVOK_WINDOWED=1 shows
// full-screen displays in a window; TREVOK_REFRESH_RATE=N paces the vertical
// blank at N Hz instead of the screen's rate, so programs paced by it run at
// the speed they were made for on faster screens.
struct DisplayPreferences {
    bool fullScreenInWindow = false;
    int32_t refreshRate = 0;  // 0: the screen's own
};
DisplayPreferences displayPreferences();

class Presenter {
public:
    // Arranges the window for the mode and makes the renderer; null on failure
    // (the window is then as it was).
    static std::unique_ptr<Presenter> open(AppWindow& window, int32_t width, int32_t height,
                                           const PixelLayout& layout, PresentMode mode,
                                           int32_t screen);
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Shows a width x height picture: 1:1 in a window, stretched to the client
    // area in a scaled window, scaled by a whole factor where it fits (and
    // letterboxed) in full screen.
    void present(const uint8_t* pixels, int32_t pitch);
    // What the window shows, as 0x00RRGGBB rows of its output size.
    bool readBack(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height);
    PresentMode mode() const { return mode_; }

private:
    Presenter(AppWindow& window, PresentMode mode, int32_t width, int32_t height);
    void restoreWindow();
    uint32_t textureFormatFor(SDL_Renderer* renderer) const;

    AppWindow& window_;
    PresentMode mode_;
    int32_t width_, height_;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    uint32_t pictureFormat_ = 0;
    uint32_t textureFormat_ = 0;  // the window's with the software renderer, else the picture's
    struct SavedWindow {
        int32_t x = 0, y = 0, width = 0, height = 0;
        bool resizable = false;
    } saved_;
};

// The display's vertical blank: the clock's idea of it, at the screen's
// refresh rate, so programs paced by it run at the same speed everywhere.
class VerticalBlank {
public:
    explicit VerticalBlank(int32_t refreshRate);
    // Sleeps until the start of the next blank.
    void wait() const;
    // The raster line the beam would be on for a picture this tall.
    int32_t scanLine(int32_t height) const;

private:
    int32_t rate() const;
    int32_t refreshRate_;
};

// Full screen: gives the screen to the desktop (the window is minimised) and
// takes it back (restored and raised).
void handScreenBack(AppWindow& window);
void takeScreen(AppWindow& window);

// Thread-safe: asks the window to repaint (it arrives as an exposure event).
void invalidateWindow(AppWindow& window);

}  // namespace trevok::platform
