// The open display: front and back buffer, every canvas and font made for
// it, presentation (flip, vertical blank, the periodic refresh of a window)
// and the canvases' pixel format, which is the display's.
#pragma once

#include "graphics/Canvas.h"
#include "graphics/Font.h"
#include "platform/os/PeriodicThread.h"
#include "platform/window/Display.h"
#include "runtime/HandleTable.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trevok {

namespace platform {
class AppWindow;
class Presenter;
class VerticalBlank;
struct ScreenInfo;
}  // namespace platform

struct GfxModeInfo {
    int32_t width = 0, height = 0, depth = 0;
    bool operator==(const GfxModeInfo&) const = default;
};

struct DisplayDriver {
    std::string name;
    std::vector<GfxModeInfo> modes;
};

// The driver list: one driver per screen of the video system.
std::vector<DisplayDriver> enumerateDisplayDrivers();

class GraphicsDevice {
public:
    struct Request {
        int32_t width = 0, height = 0, depth = 0;
        int32_t driver = 0;  // 0-based screen
        platform::PresentMode mode;
        // Where a window's refresh ticks; none, no refresh.
        platform::PeriodicThread* periodic = nullptr;
    };
    // Opens a display in the window; null if it cannot be made.
    static std::unique_ptr<GraphicsDevice> open(platform::AppWindow& window,
                                                const Request& request);
    // A display that shows nowhere, for tools and tests: its buffers in the
    // given format, a window's single surface or full screen's two pages.
    static std::unique_ptr<GraphicsDevice> createDetached(int32_t width, int32_t height,
                                                          const PixelFormat& format, bool twoPages);
    ~GraphicsDevice();
    GraphicsDevice(const GraphicsDevice&) = delete;
    GraphicsDevice& operator=(const GraphicsDevice&) = delete;

    Canvas& frontBuffer() { return *front_; }
    Canvas& backBuffer() { return *back_; }
    Font* defaultFont() const { return defaultFont_; }
    const PixelFormat& format() const { return format_; }
    int32_t width() const { return front_->width(); }
    int32_t height() const { return front_->height(); }
    int32_t depth() const { return format_.depth; }
    bool fullScreen() const { return twoPages_; }
    platform::PresentMode presentMode() const { return presentMode_; }

    void flip(bool vwait);
    void vwait();
    int32_t scanLine();
    int32_t totalVideoMemory() const { return 0; }
    int32_t availableVideoMemory() const { return 0; }
    // Shows the front buffer (the window's paint).
    void present();
    // What the window shows, 0x00RRGGBB rows; false without a window.
    bool readBackWindow(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height);

    // A handle of 0 draws a new one; a font gives its sheet the handle it
    // set aside for it.
    Canvas* createCanvas(int32_t width, int32_t height, int32_t flags, uint32_t handle = 0);
    Canvas* loadCanvas(const std::string& file, int32_t flags);
    // A live canvas of this device by its buffer handle, or null.
    Canvas* findCanvas(uint32_t handle);
    void freeCanvas(Canvas* canvas);
    size_t canvasCount() const { return canvases_.size(); }

    // A font made from a face by name, or from a font file (a name with a
    // "."), entered into the device's fonts; null when none can be made.
    Font* loadFont(const std::string& name, int32_t height, int32_t style);
    Font* findFont(uint32_t handle) const { return fonts_.find(handle); }
    bool verifyFont(uint32_t handle) const { return fonts_.contains(handle); }
    // Frees a font of this device; anything else, and the default font,
    // are left alone. Canvases that held it take the default font.
    void freeFont(Font* font);
    size_t fontCount() const { return fonts_.size(); }
    // Font files added for this display, given back when it closes.
    const std::vector<std::string>& addedFontFiles() const { return addedFontFiles_; }

    // Canvases live in plain memory, which a suspension cannot take away:
    // nothing to keep; on the way back the screen is shown again.
    void backupCanvases() {}
    void restoreCanvases() { present(); }

private:
    GraphicsDevice(std::shared_ptr<Surface> front, std::shared_ptr<Surface> back,
                   const PixelFormat& format);
    void loadDefaultFont();
    void startRefresh(platform::PeriodicThread& periodic, platform::AppWindow& window);

    PixelFormat format_;
    bool twoPages_ = false;
    platform::PresentMode presentMode_ = platform::PresentMode::Window;
    std::unique_ptr<platform::Presenter> presenter_;
    std::unique_ptr<platform::VerticalBlank> blank_;
    platform::PeriodicThread::Subscription refresh_;
    std::atomic<int32_t> lastPresentedCount_{0};
    std::unique_ptr<Canvas> front_, back_;
    HandleTable<Canvas> canvases_;
    HandleTable<Font> fonts_;
    Font* defaultFont_ = nullptr;
    std::vector<std::string> addedFontFiles_;
};

}  // namespace trevok
