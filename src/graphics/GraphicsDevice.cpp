#include "graphics/GraphicsDevice.h"

#include "io/FileSystem.h"
#include "platform/image/ImageFile.h"
#include "platform/text/FontFace.h"
#include "platform/window/Display.h"
#include "runtime/NeededLibrary.h"
#include "runtime/RunDirector.h"

#include <algorithm>
#include <filesystem>

namespace trevok {

namespace {
PixelFormat formatOf(const platform::PixelLayout& layout) {
    return PixelFormat::fromMasks(layout.depth, layout.alpha, layout.red, layout.green,
                                  layout.blue);
}

bool hasMode(const platform::ScreenInfo& screen, int32_t width, int32_t height, int32_t depth) {
    return std::find(screen.modes.begin(), screen.modes.end(),
                     platform::ScreenMode{width, height, depth}) != screen.modes.end();
}

// Full screen may show any listed mode. Depth 0 takes the first of 16, 24
// and 32 that can be set: every depth here has blits, colour fills, source
// colour keys and wide surfaces, so the first settable one scores best.
int32_t fullScreenDepth(const platform::ScreenInfo& screen, int32_t width, int32_t height,
                        int32_t depth) {
    if (depth != 0) return hasMode(screen, width, height, depth) ? depth : 0;
    for (int32_t d : {16, 24, 32})
        if (hasMode(screen, width, height, d)) return d;
    return 0;
}
}  // namespace

std::vector<DisplayDriver> enumerateDisplayDrivers() {
    std::vector<DisplayDriver> drivers;
    for (const platform::ScreenInfo& screen : platform::listScreens()) {
        DisplayDriver driver{screen.name, {}};
        for (const platform::ScreenMode& mode : screen.modes)
            driver.modes.push_back(GfxModeInfo{mode.width, mode.height, mode.depth});
        drivers.push_back(std::move(driver));
    }
    return drivers;
}

GraphicsDevice::GraphicsDevice(std::shared_ptr<Surface> front, std::shared_ptr<Surface> back,
                               const PixelFormat& format)
    : format_(format), twoPages_(front != back) {
    // Both buffers start cleared to their clear colour, opaque black.
    front_ = std::make_unique<Canvas>(std::move(front), 0, this, nullptr);
    back_ = std::make_unique<Canvas>(std::move(back), 0, this, nullptr);
    front_->cls();
    back_->cls();
    front_->setModCount(0);
    back_->setModCount(0);
}

std::unique_ptr<GraphicsDevice> GraphicsDevice::open(platform::AppWindow& window,
                                                     const Request& request) {
    std::vector<platform::ScreenInfo> screens = platform::listScreens();
    const bool full = request.mode == platform::PresentMode::FullScreen;
    const size_t screenIndex = full ? static_cast<size_t>(std::max(request.driver, 0)) : 0;
    if (screenIndex >= screens.size()) return nullptr;
    const platform::ScreenInfo& screen = screens[screenIndex];
    int32_t depth = 0;
    if (full) {
        depth = fullScreenDepth(screen, request.width, request.height, request.depth);
        if (depth == 0) return nullptr;
    }
    const platform::PixelLayout layout = platform::layoutForDepth(depth, screen.desktopLayout);
    const PixelFormat format = formatOf(layout);
    auto front = Surface::create(request.width, request.height, format);
    auto back = full ? Surface::create(request.width, request.height, format) : front;
    if (!front || !back) return nullptr;
    auto presenter = platform::Presenter::open(window, request.width, request.height, layout,
                                               request.mode, static_cast<int32_t>(screenIndex));
    if (!presenter) return nullptr;
    std::unique_ptr<GraphicsDevice> device(
        new GraphicsDevice(std::move(front), std::move(back), format));
    device->presenter_ = std::move(presenter);
    const int32_t pinnedRate = platform::displayPreferences().refreshRate;
    device->blank_ =
        std::make_unique<platform::VerticalBlank>(pinnedRate > 0 ? pinnedRate : screen.refreshRate);
    device->presentMode_ = request.mode;
    device->loadDefaultFont();
    if (!full && request.periodic) device->startRefresh(*request.periodic, window);
    device->present();
    return device;
}

std::unique_ptr<GraphicsDevice> GraphicsDevice::createDetached(int32_t width, int32_t height,
                                                               const PixelFormat& format,
                                                               bool twoPages) {
    auto front = Surface::create(width, height, format);
    auto back = twoPages ? Surface::create(width, height, format) : front;
    if (!front || !back) return nullptr;
    std::unique_ptr<GraphicsDevice> device(
        new GraphicsDevice(std::move(front), std::move(back), format));
    device->blank_ = std::make_unique<platform::VerticalBlank>(60);
    device->presentMode_ =
        twoPages ? platform::PresentMode::FullScreen : platform::PresentMode::Window;
    device->loadDefaultFont();
    return device;
}

GraphicsDevice::~GraphicsDevice() {
    // The refresh tick reads the front buffer: stop it before anything goes.
    refresh_ = {};
    fonts_.clear();
    canvases_.clear();
    for (const std::string& file : addedFontFiles_) platform::removeFontFile(file);
    back_.reset();
    front_.reset();
    presenter_.reset();
}

// A window repaints within ~100 ms of a change to its front buffer, even
// when the program never flips.
void GraphicsDevice::startRefresh(platform::PeriodicThread& periodic, platform::AppWindow& window) {
    refresh_ = periodic.every(std::chrono::milliseconds(100), [this, &window](uint32_t) {
        const int32_t count = front_->modCount();
        if (count != lastPresentedCount_.load()) {
            lastPresentedCount_.store(count);
            platform::invalidateWindow(window);
        }
    });
}

// ---- presentation ----------------------------------------------------------

void GraphicsDevice::present() {
    if (!presenter_) return;
    if (RunDirector* director = RunDirector::current(); director && !director->showsFrames())
        return;
    presenter_->present(front_->surface().bits(), front_->surface().pitch());
}

bool GraphicsDevice::readBackWindow(std::vector<uint32_t>& pixels, int32_t& width,
                                    int32_t& height) {
    return presenter_ && presenter_->readBack(pixels, width, height);
}

void GraphicsDevice::flip(bool vwait) {
    if (twoPages_) {
        if (vwait) blank_->wait();
        // The back buffer now holds what was on the screen before.
        front_->swapSurface(*back_);
        present();
        return;
    }
    if (vwait) blank_->wait();
    // The front buffer takes the back buffer's count, as the window shows
    // their one surface. Drawing into the front buffer itself since the last
    // showing is presented too: taking the back's count could otherwise hide
    // it from the refresh timer for good.
    const bool frontDrawn = front_->modCount() != lastPresentedCount_.load();
    front_->setModCount(back_->modCount());
    const int32_t count = front_->modCount();
    if (frontDrawn || count != lastPresentedCount_.load()) {
        lastPresentedCount_.store(count);
        present();
    }
}

void GraphicsDevice::vwait() { blank_->wait(); }

int32_t GraphicsDevice::scanLine() { return blank_->scanLine(height()); }

// ---- fonts -------------------------------------------------------------------

namespace {
// A font file is asked for by the face its name promises: fonts\blocky.ttf
// holds the face "blocky". The face name is the file name's part before
// its first ".", wherever the file lies.
std::string faceNameOfFile(const std::string& path) {
    const std::string file = std::filesystem::path(path).filename().string();
    return file.substr(0, file.find('.'));
}
}  // namespace

// The default font is courier; without a face of that kind the
// configuration's monospace face stands in, so text still shows. Most
// displays are replaced or closed before any text is drawn with it: its
// face is found when it is first used.
void GraphicsDevice::loadDefaultFont() {
    std::unique_ptr<Font> font = Font::createOnFirstUse(*this, {"courier", "monospace"}, 12);
    if (font) {
        defaultFont_ = font.get();
        defaultFont_->setHandle(fonts_.add(std::move(font)));
    }
    front_->setFont(defaultFont_);
    back_->setFont(defaultFont_);
}

Font* GraphicsDevice::loadFont(const std::string& name, int32_t height, int32_t style) {
    std::string face = name;
    if (name.find('.') != std::string::npos) {
        // A font file: added for the run where the name finds it, and its
        // face asked for by the file's name either way.
        std::string written = name;
        std::replace(written.begin(), written.end(), '\\', '/');
        const std::optional<std::string> path = FileSystem::hostPath(name);
        std::error_code error;
        const std::string full =
            path ? std::filesystem::absolute(*path, error).lexically_normal().string()
                 : std::string();
        if (path && !error && platform::addFontFile(full)) addedFontFiles_.push_back(full);
        face = faceNameOfFile(path.value_or(written));
    }
    std::unique_ptr<Font> font = Font::create(*this, face, height, style);
    if (!font) return nullptr;
    Font* made = font.get();
    made->setHandle(fonts_.add(std::move(font)));
    return made;
}

void GraphicsDevice::freeFont(Font* font) {
    if (!font || font == defaultFont_ || !fonts_.contains(font->handle())) return;
    auto release = [&](Canvas& canvas) {
        if (canvas.font() == font) canvas.setFont(defaultFont_);
    };
    release(*front_);
    release(*back_);
    canvases_.forEach([&](uint32_t, Canvas& canvas) { release(canvas); });
    fonts_.remove(font->handle());
}

// ---- canvases --------------------------------------------------------------

Canvas* GraphicsDevice::createCanvas(int32_t width, int32_t height, int32_t flags,
                                     uint32_t handle) {
    auto surface = Surface::create(width, height, format_);
    if (!surface) return nullptr;
    auto canvas = std::make_unique<Canvas>(std::move(surface), flags, this, defaultFont_, handle);
    canvas->cls();
    Canvas* made = canvas.get();
    canvases_.addWithOwnHandle(std::move(canvas));
    return made;
}

Canvas* GraphicsDevice::loadCanvas(const std::string& file, int32_t flags) {
    std::optional<platform::LoadedBitmap> bitmap =
        withNeededLibrary([&] { return platform::loadImageFile(file); });
    if (!bitmap) return nullptr;
    Canvas* canvas = createCanvas(bitmap->width, bitmap->height, flags);
    if (!canvas) return nullptr;
    // Every loaded pixel is opaque; the bitmap's rows run bottom-up.
    static const PixelFormat source = PixelFormat::argb8888();
    canvas->lock();
    const PixelFormat& target = canvas->format();
    for (int32_t row = 0; row < bitmap->height; ++row) {
        const uint8_t* from =
            bitmap->bits.data() + static_cast<size_t>(bitmap->height - 1 - row) * bitmap->pitch;
        uint8_t* to = canvas->bits() + static_cast<size_t>(row) * canvas->pitch();
        for (int32_t col = 0; col < bitmap->width; ++col, from += 4, to += target.bytesPerPixel)
            target.write(target, to, source.read(source, from) | 0xFF000000u);
    }
    canvas->unlock();
    return canvas;
}

Canvas* GraphicsDevice::findCanvas(uint32_t handle) {
    if (handle == 0) return nullptr;
    if (handle == front_->handle()) return front_.get();
    if (handle == back_->handle()) return back_.get();
    return canvases_.find(handle);
}

void GraphicsDevice::freeCanvas(Canvas* canvas) {
    if (canvas) canvases_.destroy(canvas->handle());
}

}  // namespace trevok
