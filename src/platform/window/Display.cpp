#include "platform/window/Display.h"

#include "platform/os/Clock.h"

#include <SDL.h>

#include <time.h>

#include <cstdlib>

#include <algorithm>
#include <bit>
#include <chrono>
#include <string_view>

namespace trevok::platform {

namespace {

PixelLayout layoutOf(uint32_t sdlFormat) {
    int bpp = 0;
    uint32_t r = 0, g = 0, b = 0, a = 0;
    const int bytes = SDL_BYTESPERPIXEL(sdlFormat);
    if (!SDL_PixelFormatEnumToMasks(sdlFormat, &bpp, &r, &g, &b, &a) || bytes < 2 || bytes > 4)
        return PixelLayout{};
    // Channels wider than 8 bits are not used by canvases.
    for (uint32_t m : {r, g, b, a})
        if (std::popcount(m) > 8) return PixelLayout{};
    // A desktop alpha channel is not kept: canvases of the display hold
    // opaque colours, and mask colours must compare equal to drawn ones.
    return PixelLayout{bytes * 8, 0, r, g, b};
}

uint32_t sdlFormatOf(const PixelLayout& layout) {
    return SDL_MasksToPixelFormatEnum(layout.depth, layout.red, layout.green, layout.blue,
                                      layout.alpha);
}

// Sizes programs have always asked for; a screen lists those it can show.
constexpr ScreenMode kClassicSizes[] = {
    {320, 200, 0}, {320, 240, 0},  {400, 300, 0},  {512, 384, 0},  {640, 400, 0},   {640, 480, 0},
    {800, 600, 0}, {1024, 768, 0}, {1152, 864, 0}, {1280, 960, 0}, {1280, 1024, 0}, {1600, 1200, 0},
};

void addAllDepths(std::vector<ScreenMode>& modes, int32_t width, int32_t height) {
    for (int32_t depth : {16, 24, 32}) {
        ScreenMode mode{width, height, depth};
        if (std::find(modes.begin(), modes.end(), mode) == modes.end()) modes.push_back(mode);
    }
}

}  // namespace

std::vector<ScreenInfo> listScreens() {
    std::vector<ScreenInfo> screens;
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        ScreenInfo screen;
        const char* name = SDL_GetDisplayName(i);
        screen.name = name && *name ? name : "Display " + std::to_string(i + 1);
        SDL_DisplayMode desktop{};
        if (SDL_GetDesktopDisplayMode(i, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
            screen.desktopWidth = desktop.w;
            screen.desktopHeight = desktop.h;
            screen.desktopLayout = layoutOf(desktop.format);
            if (desktop.refresh_rate > 0) screen.refreshRate = desktop.refresh_rate;
        } else {
            screen.desktopWidth = 1024;
            screen.desktopHeight = 768;
        }
        // The picture is scaled, so every size works at every depth.
        for (int m = 0; m < SDL_GetNumDisplayModes(i); ++m) {
            SDL_DisplayMode mode{};
            if (SDL_GetDisplayMode(i, m, &mode) == 0 && mode.w > 0 && mode.h > 0)
                addAllDepths(screen.modes, mode.w, mode.h);
        }
        if (screen.modes.empty())
            addAllDepths(screen.modes, screen.desktopWidth, screen.desktopHeight);
        for (const ScreenMode& size : kClassicSizes)
            if (size.width <= screen.desktopWidth && size.height <= screen.desktopHeight)
                addAllDepths(screen.modes, size.width, size.height);
        screens.push_back(std::move(screen));
    }
    return screens;
}

PixelLayout layoutForDepth(int32_t depth, const PixelLayout& desktop) {
    if (depth == 0 || depth == desktop.depth) return desktop;
    switch (depth) {
        case 16: return PixelLayout{16, 0, 0xF800, 0x07E0, 0x001F};
        case 24: return PixelLayout{24, 0, 0xFF0000, 0x00FF00, 0x0000FF};
        default: return PixelLayout{32, 0, 0xFF0000, 0x00FF00, 0x0000FF};
    }
}

DisplayPreferences displayPreferences() {
    DisplayPreferences preferences;
    if (const char* windowed = std::getenv("TREVOK_WINDOWED"))
        preferences.fullScreenInWindow = *windowed && std::string_view(windowed) != "0";
    if (const char* rate = std::getenv("TREVOK_REFRESH_RATE")) {
        const long hz = std::strtol(rate, nullptr, 10);
        if (hz >= 24 && hz <= 500) preferences.refreshRate = static_cast<int32_t>(hz);
    }
    return preferences;
}

// ---- presenting ------------------------------------------------------------

Presenter::Presenter(AppWindow& window, PresentMode mode, int32_t width, int32_t height)
    : window_(window), mode_(mode), width_(width), height_(height) {}

std::unique_ptr<Presenter> Presenter::open(AppWindow& window, int32_t width, int32_t height,
                                           const PixelLayout& layout, PresentMode mode,
                                           int32_t screen) {
    if (width <= 0 || height <= 0) return nullptr;
    SDL_Window* sdl = window.sdlWindow();
    std::unique_ptr<Presenter> presenter(new Presenter(window, mode, width, height));
    SavedWindow& saved = presenter->saved_;
    SDL_GetWindowPosition(sdl, &saved.x, &saved.y);
    SDL_GetWindowSize(sdl, &saved.width, &saved.height);
    saved.resizable = (SDL_GetWindowFlags(sdl) & SDL_WINDOW_RESIZABLE) != 0;

    SDL_Rect area{0, 0, 1024, 768};
    SDL_GetDisplayBounds(std::max(screen, 0), &area);
    if (mode == PresentMode::FullScreen) {
        // Going full screen is a request that a window manager carries out;
        // with none running (a bare X server) the window would keep its
        // size, so it first covers the screen by itself.
        SDL_SetWindowPosition(sdl, area.x, area.y);
        SDL_SetWindowSize(sdl, area.w, area.h);
        SDL_ShowWindow(sdl);
        if (SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return nullptr;
    } else {
        int32_t clientW = width, clientH = height;
        if (mode == PresentMode::FullScreenInWindow) {
            // The largest whole scale that leaves a margin around the window.
            const int32_t scale =
                std::max(1, std::min(area.w * 9 / 10 / width, area.h * 9 / 10 / height));
            clientW = width * scale;
            clientH = height * scale;
        } else if (mode == PresentMode::ScaledWindow) {
            // The window keeps its size and the picture stretches to it.
            SDL_GetWindowSize(sdl, &clientW, &clientH);
            if (clientW <= 1 || clientH <= 1) clientW = width, clientH = height;
        }
        SDL_SetWindowResizable(sdl, mode == PresentMode::Window ? SDL_FALSE : SDL_TRUE);
        SDL_SetWindowSize(sdl, clientW, clientH);
        int top = 0;
        SDL_GetWindowBordersSize(sdl, &top, nullptr, nullptr, nullptr);
        const int32_t x = area.x + (area.w - clientW) / 2;
        const int32_t y = std::max(area.y + (area.h - clientH) / 2, area.y + top);
        SDL_SetWindowPosition(sdl, x, y);
        SDL_ShowWindow(sdl);
    }

    // Without a screen (the offscreen video driver) nothing is gained from
    // the GPU renderers, and the software one keeps what it shows readable.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool headless = driver && std::string_view(driver) == "offscreen";
    // Nor from a GL context behind the window's own pixels: under the
    // offscreen driver that context is Mesa's, and a process that opens
    // and closes the video subsystem a thousand times (benchmarks run a
    // program per iteration) ends in heap corruption inside it. The
    // environment variable of the same name still decides when it is set.
    if (headless) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Renderer* renderer = SDL_GetRenderer(sdl);
    if (!renderer) renderer = SDL_CreateRenderer(sdl, -1, headless ? SDL_RENDERER_SOFTWARE : 0);
    if (!renderer) renderer = SDL_CreateRenderer(sdl, -1, SDL_RENDERER_SOFTWARE);
    presenter->renderer_ = renderer;
    presenter->pictureFormat_ = sdlFormatOf(layout);
    if (renderer) {
        presenter->textureFormat_ = presenter->textureFormatFor(renderer);
        presenter->texture_ = SDL_CreateTexture(renderer, presenter->textureFormat_,
                                                SDL_TEXTUREACCESS_STREAMING, width, height);
    }
    if (!presenter->texture_) {
        presenter->restoreWindow();
        return nullptr;
    }
    return presenter;
}

Presenter::~Presenter() { restoreWindow(); }

void Presenter::restoreWindow() {
    SDL_Window* sdl = window_.sdlWindow();
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    texture_ = nullptr;
    renderer_ = nullptr;
    if (mode_ == PresentMode::FullScreen || mode_ == PresentMode::FullScreenInWindow) {
        if (mode_ == PresentMode::FullScreen) SDL_SetWindowFullscreen(sdl, 0);
        SDL_SetWindowResizable(sdl, saved_.resizable ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowSize(sdl, saved_.width, saved_.height);
        SDL_SetWindowPosition(sdl, saved_.x, saved_.y);
    }
}

PictureFit::PictureFit(PresentMode mode, int32_t pictureWidth, int32_t pictureHeight,
                       int32_t clientWidth, int32_t clientHeight)
    : pictureWidth_(pictureWidth),
      pictureHeight_(pictureHeight),
      target_{0, 0, pictureWidth, pictureHeight} {
    if (mode == PresentMode::ScaledWindow || mode == PresentMode::FullScreenInWindow) {
        target_ = {0, 0, clientWidth, clientHeight};
    } else if (mode == PresentMode::FullScreen && pictureWidth > 0 && pictureHeight > 0) {
        // A whole factor where the picture fits, else shrink to fit.
        const double fit =
            std::min(double(clientWidth) / pictureWidth, double(clientHeight) / pictureHeight);
        const double scale = fit >= 1.0 ? std::floor(fit) : fit;
        target_.width = std::max(1, int(pictureWidth * scale));
        target_.height = std::max(1, int(pictureHeight * scale));
        target_.x = (clientWidth - target_.width) / 2;
        target_.y = (clientHeight - target_.height) / 2;
    }
}

namespace {
// value * to / from in 64 bits, truncating; an empty `from` leaves the value alone.
int32_t rescaleDown(int64_t value, int32_t to, int32_t from) {
    return from > 0 ? static_cast<int32_t>(value * to / from) : static_cast<int32_t>(value);
}

// value * to / from in 64 bits, rounded up: the first position that maps
// back to `value`.
int32_t rescaleUp(int64_t value, int32_t to, int32_t from) {
    if (from <= 0) return static_cast<int32_t>(value);
    const int64_t product = value * to;
    return static_cast<int32_t>(product / from + (product % from > 0 ? 1 : 0));
}

int32_t clampToSize(int32_t value, int32_t size) {
    return std::clamp(value, 0, std::max(size - 1, 0));
}
}  // namespace

Point PictureFit::toPicture(Point client) const {
    const int32_t x = rescaleDown(int64_t{client.x} - target_.x, pictureWidth_, target_.width);
    const int32_t y = rescaleDown(int64_t{client.y} - target_.y, pictureHeight_, target_.height);
    return {clampToSize(x, pictureWidth_), clampToSize(y, pictureHeight_)};
}

Point PictureFit::toClient(Point picture) const {
    return {rescaleUp(picture.x, target_.width, pictureWidth_) + target_.x,
            rescaleUp(picture.y, target_.height, pictureHeight_) + target_.y};
}

namespace {
void drawPicture(SDL_Renderer* renderer, SDL_Texture* texture, PresentMode mode, int32_t width,
                 int32_t height) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    int outW = width, outH = height;
    SDL_GetRendererOutputSize(renderer, &outW, &outH);
    const PictureFit::Rect target = PictureFit(mode, width, height, outW, outH).target();
    const SDL_Rect rect{target.x, target.y, target.width, target.height};
    SDL_RenderCopy(renderer, texture, nullptr, &rect);
}
}  // namespace

// The software renderer stretches a picture quickly only when it already
// has the window's format; otherwise it converts and scales pixel by pixel
// (some 5 ms for a 16-bit 320 x 240 picture scaled to 1024 x 768). So for
// it the texture takes the window's format and the picture is converted as
// it goes in, one fast pass. GPU renderers convert for nothing.
uint32_t Presenter::textureFormatFor(SDL_Renderer* renderer) const {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !(info.flags & SDL_RENDERER_SOFTWARE))
        return pictureFormat_;
    const uint32_t windowFormat = SDL_GetWindowPixelFormat(window_.sdlWindow());
    const bool plainRgb = windowFormat != SDL_PIXELFORMAT_UNKNOWN &&
                          !SDL_ISPIXELFORMAT_INDEXED(windowFormat) &&
                          !SDL_ISPIXELFORMAT_FOURCC(windowFormat);
    return plainRgb ? windowFormat : pictureFormat_;
}

void Presenter::present(const uint8_t* pixels, int32_t pitch) {
    if (!texture_) return;
    void* texturePixels = nullptr;
    int texturePitch = 0;
    if (textureFormat_ == pictureFormat_) {
        SDL_UpdateTexture(texture_, nullptr, pixels, pitch);
    } else if (SDL_LockTexture(texture_, nullptr, &texturePixels, &texturePitch) == 0) {
        SDL_ConvertPixels(width_, height_, pictureFormat_, pixels, pitch, textureFormat_,
                          texturePixels, texturePitch);
        SDL_UnlockTexture(texture_);
    }
    drawPicture(renderer_, texture_, mode_, width_, height_);
    SDL_RenderPresent(renderer_);
}

bool Presenter::readBack(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) {
    if (!renderer_) return false;
    drawPicture(renderer_, texture_, mode_, width_, height_);
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return false;
    pixels.assign(static_cast<size_t>(width) * height, 0);
    return SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(),
                                width * 4) == 0;
}

// ---- vertical blank --------------------------------------------------------

VerticalBlank::VerticalBlank(int32_t refreshRate)
    : refreshRate_(std::clamp(refreshRate, 24, 500)) {}

namespace {
constexpr int64_t kNanosPerSecond = 1'000'000'000;

// Blank k starts at k / rate seconds, rounded up to the nanosecond: the
// blanks keep their exact rate over any length of run (60 Hz: 36,000 blanks
// are exactly 600 s).
int64_t blankStart(int64_t k, int32_t rate) {
    return static_cast<int64_t>((static_cast<__int128>(k) * kNanosPerSecond + rate - 1) / rate);
}

int64_t blankIndex(int64_t nanos, int32_t rate) {
    return static_cast<int64_t>(static_cast<__int128>(nanos) * rate / kNanosPerSecond);
}
}  // namespace

// Time that moves only by the program's waits is the same on every machine:
// its blank is always 60 Hz.
int32_t VerticalBlank::rate() const { return clock().programDriven() ? 60 : refreshRate_; }

void VerticalBlank::wait() const {
    const int32_t hz = rate();
    clock().sleepUntil(blankStart(blankIndex(clock().nanos(), hz) + 1, hz));
}

int32_t VerticalBlank::scanLine(int32_t height) const {
    // The last 5% of each period is the blank, where no line can be read.
    const int32_t hz = rate();
    const int64_t now = clock().nanos();
    const int64_t k = blankIndex(now, hz);
    const int64_t period = blankStart(k + 1, hz) - blankStart(k, hz);
    const int64_t phase = now - blankStart(k, hz);
    const int64_t visible = period * 95 / 100;
    if (phase >= visible) return 0;
    return static_cast<int32_t>(phase * height / visible);
}

void handScreenBack(AppWindow& window) { SDL_MinimizeWindow(window.sdlWindow()); }

void takeScreen(AppWindow& window) {
    SDL_RestoreWindow(window.sdlWindow());
    SDL_RaiseWindow(window.sdlWindow());
}

void invalidateWindow(AppWindow& window) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_EXPOSED;
    event.window.windowID = SDL_GetWindowID(window.sdlWindow());
    SDL_PushEvent(&event);
}

}  // namespace trevok::platform
