// The graphics command module: its state, creation with the default 400 x 300
// window, closing, and the display commands (drivers, modes, Graphics,
// buffers, Flip and VWait).
#include "graphics/GraphicsModule.h"

#include "graphics/GraphicsState.h"
#include "platform/Display.h"
#include "language/String.h"
#include "runtime/Errors.h"
#include "runtime/Run.h"
#include "runtime/RunDirector.h"

namespace trevok {

namespace {
// Flag bits that Graphics combines: 3 asks for a scaled window, while a value without kWindowed
// asks for full screen, whatever kScaled says.
constexpr int32_t kWindowed = 1, kScaled = 2;

// A display in the run's window; null if it cannot be made.
std::unique_ptr<GraphicsDevice> openDevice(Run& run, int32_t width, int32_t height, int32_t depth, int32_t driver,
                                           int32_t flags) {
    bool windowed = (flags & kWindowed) != 0, scaled = (flags & kScaled) != 0;
    // Full screen asked for in a window behaves as a scaled window in
    // everything but how the window is sized and the picture placed.
    const bool fullScreenInWindow = !windowed && platform::displayPreferences().fullScreenInWindow;
    // With flags 0 and the preference on, both become true here, so the request below names screen
    // 0 instead of the chosen driver.
    if (fullScreenInWindow) windowed = scaled = true;
    GraphicsDevice::Request request;
    request.width = width;
    request.height = height;
    request.depth = depth;
    request.driver = windowed ? 0 : driver;
    // The order of these tests matters: fullScreenInWindow has already set windowed and scaled, so
    // tested any later it would come out as ScaledWindow.
    request.mode = fullScreenInWindow ? platform::PresentMode::FullScreenInWindow
                   : !windowed        ? platform::PresentMode::FullScreen
                   : scaled           ? platform::PresentMode::ScaledWindow
                                      : platform::PresentMode::Window;
    // The device starts its refresh tick for the window modes only; in FullScreen mode it leaves
    // this pointer unused.
    request.periodic = &run.periodic();
    return GraphicsDevice::open(run.host()->window(), request);
}

// The device hands the window back as it was and stops its refresh.
void closeDevice(GraphicsState& state, RunHost& host) {
    // After a failed open there is no device, and subsystemOpened was not called for it, so the
    // host must not hear of a closing either.
    if (!state.device) return;
    host.subsystemClosing();
    state.device.reset();
    // The device owned the canvas this pointed at, so the pointer must not outlive it.
    state.currentBuffer = nullptr;
}

// Colours, font and the front buffer after a display was made.
void adoptDevice(GraphicsState& state, bool setByProgram) {
    // Colours and font are set before selectBuffer, which copies them from the state into the
    // buffer it selects.
    state.currentColor = 0xFFFFFFFFu;
    state.currentClsColor = 0;
    state.graphicsSetByProgram = setByProgram;
    state.currentFont = state.device->defaultFont();
    selectBuffer(state.device->frontBuffer());
}

// Replaces the display. The old one is gone before the new one is tried, so a failure leaves the
// run with none: currentDevice then raises until a later switch succeeds.
void switchDisplay(int32_t width, int32_t height, int32_t depth, int32_t driver, int32_t flags, bool setByProgram) {
    Run* run = Run::current();
    GraphicsState& state = graphicsState();
    // Image frames are canvases of the old device, so they are freed while it still exists.
    freeAllImages();
    closeDevice(state, *run->host());
    state.device = openDevice(*run, width, height, depth, driver, flags);
    // Told to the host on success only, which pairs it with the subsystemClosing in closeDevice.
    if (state.device) run->host()->subsystemOpened();
    idleOrEnd();
    if (!state.device) raise("Unable to set graphics mode");
    adoptDevice(state, setByProgram);
}

// The screens are listed on first use and kept in the state; an empty result is not remembered, so
// the next call lists them again.
const std::vector<DisplayDriver>& drivers() {
    GraphicsState& state = graphicsState();
    if (state.drivers.empty()) state.drivers = enumerateDisplayDrivers();
    return state.drivers;
}

// Takes a 0-based index, while programs count drivers from 1: the commands subtract 1 first, so a
// program's driver 0 arrives as -1 and raises.
const DisplayDriver& driverAt(int32_t index) {
    const auto& list = drivers();
    if (index < 0 || static_cast<size_t>(index) >= list.size()) raise("Illegal graphics driver index");
    return list[static_cast<size_t>(index)];
}

// Modes count from 1, so mode 3 reads element 2. The list is the one CountGfxModes last stored,
// not the driver's current one.
const GfxModeInfo& snapshotMode(int32_t mode) {
    GraphicsState& state = graphicsState();
    if (mode < 1 || static_cast<size_t>(mode) > state.modeSnapshot.size()) raise("Illegal graphics mode index");
    return state.modeSnapshot[static_cast<size_t>(mode - 1)];
}
}  // namespace

// Callers use the reference unchecked: a run without graphics state raises the same error as a
// missing display.
GraphicsState& graphicsState() {
    GraphicsState* state = runPart<GraphicsState>();
    if (!state) raise("Unable to set graphics mode");
    return *state;
}

GraphicsDevice& currentDevice() {
    GraphicsDevice* device = graphicsState().device.get();
    if (!device) raise("Unable to set graphics mode");
    return *device;
}

// One lookup of the state: every drawing command starts here.
Canvas& currentBuffer() { return currentBuffer(graphicsState()); }

Canvas& currentBuffer(GraphicsState& state) {
    if (!state.device) currentDevice();  // raises the error of a missing display
    return *state.currentBuffer;
}

// Looking the handle up on each use means a freed canvas raises an error instead of leaving a
// stale pointer in the program's hands.
Canvas& liveBuffer(uint32_t handle) {
    Canvas* canvas = currentDevice().findCanvas(handle);
    if (!canvas) raise("Buffer does not exist");
    return *canvas;
}

// Handle 0 stands for the current buffer. It has to be caught here, since findCanvas returns null
// for 0.
Canvas& bufferArgument(uint32_t handle) { return handle == 0 ? currentBuffer() : liveBuffer(handle); }

// Makes a buffer the target of drawing and resets what belongs to it: text cursor, origin and
// viewport start afresh, while colours and font carry over from the state. Selecting the same
// buffer again resets it too.
void selectBuffer(Canvas& buffer) {
    GraphicsState& state = graphicsState();
    state.currentBuffer = &buffer;
    state.cursorX = state.cursorY = 0;
    buffer.setOrigin(0, 0);
    buffer.setViewport(0, 0, buffer.width(), buffer.height());
    buffer.setColor(state.currentColor);
    buffer.setClsColor(state.currentClsColor);
    buffer.setFont(state.currentFont);
}

trImage& checkImage(uint32_t image, int32_t frame) { return checkImage(graphicsState(), image, frame); }

trImage& checkImage(GraphicsState& state, uint32_t image, int32_t frame) {
    trImage* found = state.images.find(image);
    if (!found) raise("Image does not exist");
    // The cast covers negative frames as well: -1 becomes 4294967295, beyond any real frame count.
    if (static_cast<uint32_t>(frame) >= found->frames.size()) raise("Image frame out of range");
    return *found;
}

Canvas& imageFrame(uint32_t image, int32_t frame) { return imageFrame(graphicsState(), image, frame); }

Canvas& imageFrame(GraphicsState& state, uint32_t image, int32_t frame) {
    return *checkImage(state, image, frame).frames[static_cast<size_t>(frame)];
}

// Must run before the frames are freed: if one of them is the current buffer, drawing moves to the
// front buffer.
void releaseCurrentFrame(const trImage& image) {
    GraphicsState& state = graphicsState();
    for (Canvas* frame : image.frames)
        if (frame == state.currentBuffer) selectBuffer(state.device->frontBuffer());
}

void freeImage(uint32_t image) {
    GraphicsState& state = graphicsState();
    // Taking the record out first makes a second free of the same handle, or an unknown one, do
    // nothing.
    std::unique_ptr<trImage> record = state.images.remove(image);
    if (!record) return;
    releaseCurrentFrame(*record);
    for (Canvas* frame : record->frames) state.device->freeCanvas(frame);
}

void freeAllImages() {
    GraphicsState& state = graphicsState();
    std::vector<uint32_t> handles;
    // Handles are gathered first because freeImage removes entries from the table that forEach is
    // walking.
    state.images.forEach([&](uint32_t handle, const trImage&) { handles.push_back(handle); });
    for (uint32_t handle : handles) freeImage(handle);
    if (state.consoleCanvas && state.device) state.device->freeCanvas(state.consoleCanvas);
    state.consoleCanvas = nullptr;
}

namespace cmd {

int32_t CountGfxDrivers() { return static_cast<int32_t>(drivers().size()); }

trString* GfxDriverName(int32_t driver) { return stringNew(driverAt(driver - 1).name); }

void SetGfxDriver(int32_t driver) {
    GraphicsState& state = graphicsState();
    // Called for its range check alone, so a bad index raises before the current choice changes.
    driverAt(driver - 1);
    state.driverIndex = driver - 1;
    // The stored modes belong to the previous driver; mode queries raise until CountGfxModes fills
    // the list again.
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

// Searches the driver's own list, so it works without CountGfxModes. All three numbers must match
// exactly: 640, 480, 0 does not find a 640 x 480 mode of depth 32.
int32_t GfxModeExists(int32_t width, int32_t height, int32_t depth) {
    GraphicsState& state = graphicsState();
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
        // Mode 0 depends on the run: a window with debug checks on, full screen without them.
        case 0: flags = debugChecksEnabled() ? kWindowed : 0; break;
        case 1: flags = 0; break;
        case 2: flags = kWindowed; break;
        case 3: flags = kWindowed | kScaled; break;
        // Raised before switchDisplay, so an illegal mode leaves the current display and its
        // images in place.
        default: raise("Illegal Graphics mode");
    }
    switchDisplay(width, height, depth, state.driverIndex, flags, true);
}

void EndGraphics() {
    GraphicsState& state = graphicsState();
    freeAllImages();
    // Images are gone either way, but the default display is kept if it is already the one
    // showing. The switch below clears the flag, so a second call stops here.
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
    // The director hears of each Flip, even one where a window had nothing new to present.
    if (RunDirector* director = RunDirector::current()) director->framePresented(device);
    idleOrEnd();
}

int32_t GraphicsWidth() { return currentDevice().width(); }
int32_t GraphicsHeight() { return currentDevice().height(); }
int32_t GraphicsDepth() { return currentDevice().depth(); }

}  // namespace cmd

// In each symbol the leading sign gives the result, % a number and $ a string, with none for a
// command that returns nothing. Parameters follow with their defaults: Graphics with only width
// and height gets depth 0 and mode 0.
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

void graphics_register(RegisterSymbolFn reg) {
    display_register(reg);
    canvas_register(reg);
    image_register(reg);
    transform_register(reg);
    text_register(reg);
    console_register(reg);
}

bool graphics_create() {
    Run* run = Run::current();
    if (!run || !run->host()) return false;
    // The state must be in the run before adoptDevice, whose selectBuffer fetches it through
    // graphicsState().
    GraphicsState* state = run->emplace<GraphicsState>();
    state->device = openDevice(*run, 400, 300, 0, 0, kWindowed);
    if (!state->device) {
        // Removes the state again, so a failed start leaves nothing for graphics_close to undo.
        run->close<GraphicsState>();
        return false;
    }
    run->host()->subsystemOpened();
    adoptDevice(*state, false);
    return true;
}

bool graphics_close() {
    Run* run = Run::current();
    GraphicsState* state = run ? run->find<GraphicsState>() : nullptr;
    if (!state) return true;
    // Images go first, then the device that owns their canvases, and last the state, which freeing
    // images looks up in the run.
    if (state->device) freeAllImages();
    closeDevice(*state, *run->host());
    run->close<GraphicsState>();
    return true;
}

}  // namespace trevok
