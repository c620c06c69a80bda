// The display commands: drivers and modes, Graphics and EndGraphics, the
// buffers, Flip and VWait; and opening and closing the display the graphics
// module starts and ends with.
#include "graphics/GraphicsState.h"

#include "language/String.h"
#include "platform/window/Display.h"
#include "runtime/Errors.h"
#include "runtime/Handler.h"
#include "runtime/Run.h"
#include "runtime/RunDirector.h"

namespace trevok {

namespace {
// Changes of display by the program all pass through switchDisplay, which frees the images, closes
// the old device, opens another and resets the drawing state; openDefaultDisplay opens one with
// nothing to close and reports failure instead of raising. The device, current buffer, chosen
// driver and mode list live in the shared GraphicsState. CountGfxModes has to run before the
// GfxModeWidth family, because those read the list it stored. The remaining commands mostly
// forward to the current device.
constexpr int32_t kWindowed = 1, kScaled = 2;

// A display in the run's window; null if it cannot be made.
std::unique_ptr<GraphicsDevice> openDevice(Run& run, int32_t width, int32_t height, int32_t depth,
                                           int32_t driver, int32_t flags) {
    bool windowed = (flags & kWindowed) != 0, scaled = (flags & kScaled) != 0;
    // Full screen asked for in a window behaves as a scaled window in
    // everything but how the window is sized and the picture placed.
    const bool fullScreenInWindow = !windowed && platform::displayPreferences().fullScreenInWindow;
    if (fullScreenInWindow) windowed = scaled = true;
    GraphicsDevice::Request request;
    request.width = width;
    request.height = height;
    request.depth = depth;
    // The chosen driver counts only for real full screen. With the full-screen-in-window
    // preference on, windowed is already true here, so driver 0 is used then too.
    request.driver = windowed ? 0 : driver;
    // The preference is tested first because it has set both windowed and scaled, and would
    // otherwise come out as ScaledWindow. kScaled without kWindowed has no effect.
    request.mode = fullScreenInWindow ? platform::PresentMode::FullScreenInWindow
                   : !windowed        ? platform::PresentMode::FullScreen
                   : scaled           ? platform::PresentMode::ScaledWindow
                                      : platform::PresentMode::Window;
    request.periodic = &run.periodic();
    return GraphicsDevice::open(run.host()->window(), request);
}

// The device hands the window back as it was and stops its refresh.
void closeDevice(GraphicsState& state, RunHost& host) {
    // With no device the host hears nothing, so its closing calls stay paired with subsystemOpened
    // even after an open that failed.
    if (!state.device) return;
    host.subsystemClosing();
    state.device.reset();
    // The current buffer may be a canvas of the device just destroyed, so the pointer must not
    // outlive it.
    state.currentBuffer = nullptr;
}

// Colours, font and the front buffer after a display was made.
void adoptDevice(GraphicsState& state, bool setByProgram) {
    state.currentColor = 0xFFFFFFFFu;
    state.currentClsColor = 0;
    state.graphicsSetByProgram = setByProgram;
    // A font holds a reference to the device it was made for, so the former display's font cannot
    // be carried over.
    state.currentFont = state.device->defaultFont();
    selectBuffer(state.device->frontBuffer());
}

void switchDisplay(int32_t width, int32_t height, int32_t depth, int32_t driver, int32_t flags,
                   bool setByProgram) {
    Run* run = Run::current();
    GraphicsState& state = graphicsState();
    // Images go while their device still exists; closeDevice destroys it next.
    freeAllImages();
    closeDevice(state, *run->host());
    state.device = openDevice(*run, width, height, depth, driver, flags);
    if (state.device) run->host()->subsystemOpened();
    idleOrEnd();
    // The old display is already gone at this point, so a failure leaves no device at all, and
    // adoptDevice, which dereferences it, must not be reached.
    if (!state.device) raise("Unable to set graphics mode");
    adoptDevice(state, setByProgram);
}

const std::vector<DisplayDriver>& drivers() {
    GraphicsState& state = graphicsState();
    // The list is kept after the first enumeration; an empty result is looked up again on the next
    // call.
    if (state.drivers.empty()) state.drivers = enumerateDisplayDrivers();
    return state.drivers;
}

// Takes an index from 0, while programs count from 1: driver 1 arrives as 0, and driver 0 arrives
// as -1 and raises.
const DisplayDriver& driverAt(int32_t index) {
    const auto& list = drivers();
    if (index < 0 || static_cast<size_t>(index) >= list.size())
        raise("Illegal graphics driver index");
    return list[static_cast<size_t>(index)];
}

// Modes count from 1, so mode 1 is element 0. While the snapshot is empty, every number raises.
const GfxModeInfo& snapshotMode(int32_t mode) {
    GraphicsState& state = graphicsState();
    if (mode < 1 || static_cast<size_t>(mode) > state.modeSnapshot.size())
        raise("Illegal graphics mode index");
    return state.modeSnapshot[static_cast<size_t>(mode - 1)];
}
}  // namespace

bool openDefaultDisplay(Run& run, GraphicsState& state) {
    state.device = openDevice(run, 400, 300, 0, 0, kWindowed);
    if (!state.device) return false;
    run.host()->subsystemOpened();
    // Marked as not set by the program, so the first console output replaces this display and
    // EndGraphics keeps it.
    adoptDevice(state, false);
    return true;
}

void closeDisplay(GraphicsState& state, RunHost& host) { closeDevice(state, host); }

namespace cmd {

int32_t CountGfxDrivers() { return static_cast<int32_t>(drivers().size()); }

trString* GfxDriverName(int32_t driver) { return stringNew(driverAt(driver - 1).name); }

void SetGfxDriver(int32_t driver) {
    GraphicsState& state = graphicsState();
    // Called only for its range check, which must raise before the choice is stored.
    driverAt(driver - 1);
    state.driverIndex = driver - 1;
    // The stored modes belong to the former driver, so CountGfxModes is needed again.
    state.modeSnapshot.clear();
}

int32_t CountGfxModes() {
    GraphicsState& state = graphicsState();
    state.modeSnapshot = driverAt(state.driverIndex).modes;
    return static_cast<int32_t>(state.modeSnapshot.size());
}

int32_t GfxModeWidth(int32_t mode) { return snapshotMode(mode).width; }
int32_t GfxModeHeight(int32_t mode) { return snapshotMode(mode).height; }
int32_t GfxModeDepth(int32_t mode) { return snapshotMode(mode).depth; }

int32_t GfxModeExists(int32_t width, int32_t height, int32_t depth) {
    GraphicsState& state = graphicsState();
    // Searches the driver's own list, so no earlier CountGfxModes is needed and the snapshot stays
    // as it was. All three values must match exactly.
    for (const GfxModeInfo& mode : driverAt(state.driverIndex).modes)
        if (mode == GfxModeInfo{width, height, depth}) return 1;
    return 0;
}

int32_t TotalVidMem() { return currentDevice().totalVideoMemory(); }
int32_t AvailVidMem() { return currentDevice().availableVideoMemory(); }

void Graphics(int32_t width, int32_t height, int32_t depth, int32_t mode) {
    GraphicsState& state = graphicsState();
    int32_t flags = 0;
    switch (mode) {
        // Mode 0 opens a window when debug checks are on and full screen otherwise.
        case 0: flags = debugChecksEnabled() ? kWindowed : 0; break;
        case 1: flags = 0; break;
        case 2: flags = kWindowed; break;
        case 3: flags = kWindowed | kScaled; break;
        default: raise("Illegal Graphics mode");
    }
    switchDisplay(width, height, depth, state.driverIndex, flags, true);
}

void EndGraphics() {
    GraphicsState& state = graphicsState();
    freeAllImages();
    // The images are freed even when the default display is already showing and stays.
    if (!state.graphicsSetByProgram) return;
    switchDisplay(400, 300, 0, 0, kWindowed, false);
}

uint32_t FrontBuffer() { return currentDevice().frontBuffer().handle(); }
uint32_t BackBuffer() { return currentDevice().backBuffer().handle(); }
int32_t ScanLine() { return currentDevice().scanLine(); }

// However many frames are asked for, one blank is waited for.
void VWait(int32_t) {
    currentDevice().vwait();
    idleOrEnd();
}

void Flip(int32_t vwait) {
    GraphicsDevice& device = currentDevice();
    device.flip(vwait != 0);
    // The director hears of the frame after the flip but before idleOrEnd, which may not return.
    if (RunDirector* director = RunDirector::current()) director->framePresented(device);
    idleOrEnd();
}

int32_t GraphicsWidth() { return currentDevice().width(); }
int32_t GraphicsHeight() { return currentDevice().height(); }
int32_t GraphicsDepth() { return currentDevice().depth(); }

}  // namespace cmd

void display_register(RegisterSymbolFn reg) {
    reg("%CountGfxDrivers", handler<&cmd::CountGfxDrivers>());
    reg("$GfxDriverName%driver", handler<&cmd::GfxDriverName>());
    reg("SetGfxDriver%driver", handler<&cmd::SetGfxDriver>());
    reg("%CountGfxModes", handler<&cmd::CountGfxModes>());
    reg("%GfxModeWidth%mode", handler<&cmd::GfxModeWidth>());
    reg("%GfxModeHeight%mode", handler<&cmd::GfxModeHeight>());
    reg("%GfxModeDepth%mode", handler<&cmd::GfxModeDepth>());
    reg("%GfxModeExists%width%height%depth", handler<&cmd::GfxModeExists>());
    reg("%TotalVidMem", handler<&cmd::TotalVidMem>());
    reg("%AvailVidMem", handler<&cmd::AvailVidMem>());
    // Defaults follow the equals signs: Graphics 640,480 arrives with depth 0 and mode 0.
    // Parameters must keep the handler's order.
    reg("Graphics%width%height%depth=0%mode=0", handler<&cmd::Graphics>());
    reg("EndGraphics", handler<&cmd::EndGraphics>());
    reg("%FrontBuffer", handler<&cmd::FrontBuffer>());
    reg("%BackBuffer", handler<&cmd::BackBuffer>());
    reg("%ScanLine", handler<&cmd::ScanLine>());
    reg("VWait%frames=1", handler<&cmd::VWait>());
    reg("Flip%vwait=1", handler<&cmd::Flip>());
    reg("%GraphicsWidth", handler<&cmd::GraphicsWidth>());
    reg("%GraphicsHeight", handler<&cmd::GraphicsHeight>());
    reg("%GraphicsDepth", handler<&cmd::GraphicsDepth>());
}

}  // namespace trevok
