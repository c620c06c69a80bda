#include "host/RuntimeHost.h"

#include "audio/AudioSystem.h"
#include "graphics/GraphicsDevice.h"
#include "host/Timer.h"
#include "input/InputSystem.h"
#include "io/FileSystem.h"
#include "platform/Display.h"
#include "platform/MessageBox.h"
#include "platform/ShellOpen.h"
#include "runtime/CommandLine.h"
#include "runtime/RunDirector.h"
#include "trevok/runtime.h"

#include <algorithm>
#include <atomic>

namespace trevok {

namespace {
// Process-wide run state of the host module. The debugger and the running
// flag are also touched by requestEnd from other threads.
std::atomic<bool> hostExists{false};  // claimed before the window is made
std::atomic<RuntimeHost*> liveHost{nullptr};
std::atomic<Debugger*> attachedDebugger{nullptr};
std::atomic<bool> programRunning{false};
}  // namespace

std::unique_ptr<RuntimeHost> RuntimeHost::create(const std::string& commandLine,
                                                 Debugger* debugger, int32_t windowFlags,
                                                 std::string* failure) {
    bool expected = false;
    if (!hostExists.compare_exchange_strong(expected, true)) return nullptr;
    auto window = platform::AppWindow::create("Trevok Runtime Window", (windowFlags & 1) != 0);
    if (!window) {
        if (failure) *failure = platform::AppWindow::lastError();
        hostExists = false;
        return nullptr;
    }
    std::unique_ptr<RuntimeHost> host(new RuntimeHost(std::move(window), commandLine, debugger));
    liveHost = host.get();
    return host;
}

RuntimeHost::RuntimeHost(std::unique_ptr<platform::AppWindow> window,
                         const std::string& commandLine, Debugger* debugger)
    : window_(std::move(window)), timers_(std::make_unique<TimerSet>()), commandLine_(commandLine) {
    attachedDebugger = debugger;
    programRunning = true;
}

RuntimeHost::~RuntimeHost() {
    timers_->freeAll();
    closeAudio(audio_.get());
    closeGraphics(graphics_.get());
    closeInput(input_.get());
    closeFileSystem(fileSystem_.get());
    window_.reset();
    attachedDebugger = nullptr;
    programRunning = false;
    liveHost = nullptr;
    hostExists = false;
}

RuntimeHost* RuntimeHost::active() { return liveHost.load(); }

bool RuntimeHost::running() const { return programRunning.load(); }

bool RuntimeHost::debuggerAttached() const { return attachedDebugger.load() != nullptr; }

Debugger* RuntimeHost::takeDebugger() { return attachedDebugger.exchange(nullptr); }

void RuntimeHost::endProgram() {
    attachedDebugger = nullptr;
    programRunning = false;
    platform::AppWindow::postPrivateMessage(messages::kEnd);
}

// ---- message pump ----------------------------------------------------------

bool RuntimeHost::idle() {
    platform::WindowEvent event;
    for (;;) {
        if (suspended_ && programRunning.load()) {
            window_->waitEvent(event);
        } else if (!window_->pollEvent(event)) {
            // A recording or replaying run takes its input here, once the
            // window's own messages are handled.
            if (RunDirector* director = RunDirector::current()) director->inputPoint(*this);
            return programRunning.load();
        }
        if (event.kind == platform::EventKind::Private) {
            if (event.privateMessage == messages::kStop && !suspended_) forceSuspend();
            if (event.privateMessage == messages::kResume && suspended_) forceResume();
            continue;
        }
        handleEvent(event);
    }
}

bool RuntimeHost::delay(int32_t milliseconds) {
    uint32_t deadline = platform::millisecs() + static_cast<uint32_t>(milliseconds);
    for (;;) {
        if (!idle()) return false;
        int32_t left = static_cast<int32_t>(deadline - platform::millisecs());
        if (left <= 0) return true;
        platform::sleepMillis(std::min(left, 100));
    }
}

void RuntimeHost::handleEvent(const platform::WindowEvent& event) {
    if (busy_) return;
    switch (event.kind) {
        case platform::EventKind::Exposed:
            paint();
            break;
        case platform::EventKind::CloseRequested:
            handleClose();
            return;
        default:
            break;
    }
    if (displayMode_ == DisplayMode::FullScreen) {
        handleFullScreenEvent(event);
    } else {
        handleWindowedEvent(event);
    }
}

void RuntimeHost::handleClose() {
    if (!closePrompt_.empty()) {
        auto answer = platform::showMessageBox(title_, closePrompt_, platform::BoxButtons::OkCancel,
                                               platform::BoxIcon::Warning);
        if (answer != platform::BoxAnswer::Ok) return;
    }
    endProgram();
}

void RuntimeHost::handleFullScreenEvent(const platform::WindowEvent& event) {
    if (suspended_) {
        if (event.kind == platform::EventKind::FocusGained) resume();
        return;
    }
    if (event.kind == platform::EventKind::FocusLost) {
        // A suspension resets the input devices wherever the program is; a
        // recorded or replayed run could not meet it at the same point.
        if (!RunDirector::current()) suspend();
        return;
    }
    if (!input_) return;
    input_->acquireInput();
    input_->feedAcquired(event);
}

void RuntimeHost::handleWindowedEvent(const platform::WindowEvent& event) {
    if (suspended_ || !input_) return;
    switch (event.kind) {
        case platform::EventKind::KeyDown:
            if (!event.repeat && event.key != 0) input_->keyDown(event.key);
            break;
        case platform::EventKind::KeyUp:
            if (event.key != 0) input_->keyUp(event.key);
            break;
        case platform::EventKind::MouseMove:
            feedMousePosition(event.x, event.y);
            break;
        case platform::EventKind::MouseButtonDown:
            input_->mouseButtonDown(event.button);
            window_->captureMouse(true);
            break;
        case platform::EventKind::MouseButtonUp:
            input_->mouseButtonUp(event.button);
            if (event.buttonsHeld == 0) window_->captureMouse(false);
            break;
        case platform::EventKind::MouseWheel:
            if (graphics_ && displayMode_ != DisplayMode::None) input_->addWheel(event.wheel);
            break;
        default:
            break;
    }
}

namespace {
// value * to / from in 64 bits, truncating; a zero `from` leaves it alone.
int32_t rescale(int32_t value, int32_t to, int32_t from) {
    return from > 0 ? static_cast<int32_t>(int64_t{value} * to / from) : value;
}
}  // namespace

// A client position becomes a position on the graphics: the scaled window's
// picture is stretched over the whole client area; the result is clamped to
// the graphics rectangle.
void RuntimeHost::feedMousePosition(int32_t x, int32_t y) {
    if (!graphics_ || displayMode_ == DisplayMode::None) return;
    if (displayMode_ == DisplayMode::ScaledWindow) {
        int32_t clientWidth = 0, clientHeight = 0;
        window_->clientSize(clientWidth, clientHeight);
        x = rescale(x, graphics_->width(), clientWidth);
        y = rescale(y, graphics_->height(), clientHeight);
    }
    x = std::clamp(x, 0, std::max(graphics_->width() - 1, 0));
    y = std::clamp(y, 0, std::max(graphics_->height() - 1, 0));
    input_->setMousePosition(x, y);
}

void RuntimeHost::moveMouse(int32_t x, int32_t y) {
    switch (displayMode_) {
        case DisplayMode::ScaledWindow: {
            int32_t clientWidth = 0, clientHeight = 0;
            window_->clientSize(clientWidth, clientHeight);
            if (graphics_) {
                x = rescale(x, clientWidth, graphics_->width());
                y = rescale(y, clientHeight, graphics_->height());
            }
            window_->warpMouse(x, y);
            break;
        }
        case DisplayMode::Window:
            window_->warpMouse(x, y);
            break;
        default:
            platform::AppWindow::warpMouseOnDesktop(x, y);
            break;
    }
}

// ---- suspend and resume ----------------------------------------------------

void RuntimeHost::suspend() {
    busy_ = true;
    if (displayMode_ == DisplayMode::FullScreen) {
        if (graphics_) graphics_->backupCanvases();
        if (input_) input_->releaseInput();
    }
    busy_ = false;
    suspended_ = true;
    if (Debugger* debugger = attachedDebugger.load()) debugger->onSuspended();
}

void RuntimeHost::resume() {
    busy_ = true;
    if (displayMode_ == DisplayMode::FullScreen) {
        if (input_) input_->acquireInput();
        if (graphics_) graphics_->restoreCanvases();
    }
    suspended_ = false;
    busy_ = false;
    if (Debugger* debugger = attachedDebugger.load()) debugger->onResumed();
}

// Full screen hands the screen back to the desktop before suspending, so a
// message box or another program can be seen, and takes it again to resume;
// the windowed modes simply stop and go on.
void RuntimeHost::forceSuspend() {
    if (displayMode_ == DisplayMode::FullScreen) platform::handScreenBack(*window_);
    suspend();
}

void RuntimeHost::forceResume() {
    if (displayMode_ == DisplayMode::FullScreen) platform::takeScreen(*window_);
    resume();
}

void RuntimeHost::stopProgram() {
    if (!suspended_) forceSuspend();
}

// ---- requests from the Runtime interface (any thread) ----------------------

void RuntimeHost::requestStop() { platform::AppWindow::postPrivateMessage(messages::kStop); }

void RuntimeHost::requestResume() { platform::AppWindow::postPrivateMessage(messages::kResume); }

void RuntimeHost::requestEnd() { endProgram(); }

// ---- debugger forwarding and final reports ---------------------------------

void RuntimeHost::onStatement(int32_t a, int32_t b) {
    if (Debugger* debugger = attachedDebugger.load()) debugger->onStatement(a, b);
}

void RuntimeHost::onEnterFunction(int32_t a, int32_t b, int32_t c) {
    if (Debugger* debugger = attachedDebugger.load()) debugger->onEnterFunction(a, b, c);
}

void RuntimeHost::onLeaveFunction() {
    if (Debugger* debugger = attachedDebugger.load()) debugger->onLeaveFunction();
}

void RuntimeHost::onLog(const char* text) {
    if (Debugger* debugger = attachedDebugger.load()) debugger->onLog(text);
}

void RuntimeHost::reportError(const char* text) {
    Debugger* debugger = takeDebugger();
    if (!debugger) return;
    endProgram();
    if (!suspended_) forceSuspend();
    debugger->onError(text);
}

void RuntimeHost::reportEnd(const char* text) {
    Debugger* debugger = takeDebugger();
    if (!debugger) return;
    endProgram();
    if (!suspended_) forceSuspend();
    debugger->onInfo(text);
}

// ---- system services -------------------------------------------------------

bool RuntimeHost::execFile(const std::string& command) {
    if (command.empty()) return false;
    ShellCommand parts = splitShellCommand(command);
    return platform::shellOpen(parts.file, parts.parameters);
}

void RuntimeHost::setTitle(const std::string& title, const std::string& closePrompt) {
    title_ = title;
    closePrompt_ = closePrompt;
    window_->setTitle(title);
}

void RuntimeHost::setPointerVisible(bool visible) {
    if (visible == pointerVisible_) return;
    pointerVisible_ = visible;
    if (displayMode_ == DisplayMode::ScaledWindow || displayMode_ == DisplayMode::Window)
        window_->setCursorVisible(visible);
}

// ---- device objects --------------------------------------------------------

GraphicsDevice* RuntimeHost::openGraphics(int32_t width, int32_t height, int32_t depth, int32_t driver,
                                          int32_t flags) {
    if (graphics_) return nullptr;
    busy_ = true;
    bool windowed = (flags & 1) != 0, scaled = (flags & 2) != 0;
    // Full screen asked for in a window behaves as a scaled window in
    // everything but how the window is sized and the picture placed.
    const bool fullScreenInWindow = !windowed && platform::displayPreferences().fullScreenInWindow;
    if (fullScreenInWindow) windowed = scaled = true;
    GraphicsDevice::Request request;
    request.width = width;
    request.height = height;
    request.depth = depth;
    request.driver = windowed ? 0 : driver;
    request.mode = fullScreenInWindow ? platform::PresentMode::FullScreenInWindow
                   : !windowed        ? platform::PresentMode::FullScreen
                   : scaled           ? platform::PresentMode::ScaledWindow
                                      : platform::PresentMode::Window;
    graphics_ = GraphicsDevice::open(*window_, request);
    if (graphics_) {
        displayMode_ = !windowed ? DisplayMode::FullScreen
                       : scaled  ? DisplayMode::ScaledWindow
                                 : DisplayMode::Window;
        if (windowed && !pointerVisible_) window_->setCursorVisible(false);
        if (!windowed && input_) input_->acquireInput();
    }
    busy_ = false;
    return graphics_.get();
}

void RuntimeHost::closeGraphics(GraphicsDevice* device) {
    if (!device || device != graphics_.get()) return;
    busy_ = true;
    if (displayMode_ == DisplayMode::FullScreen && input_) input_->releaseInput();
    // The device stops its refresh timer and hands the window back as it was.
    graphics_.reset();
    displayMode_ = DisplayMode::None;
    busy_ = false;
}

// Windowed modes show the front buffer in the window; full screen presents
// on every flip.
void RuntimeHost::paint() {
    if (graphics_ && (displayMode_ == DisplayMode::Window || displayMode_ == DisplayMode::ScaledWindow))
        graphics_->present();
}

InputSystem* RuntimeHost::openInput() {
    if (input_) return nullptr;
    input_ = InputSystem::create(*this);
    if (input_ && displayMode_ == DisplayMode::FullScreen) input_->acquireInput();
    return input_.get();
}

void RuntimeHost::closeInput(InputSystem* input) {
    if (!input || input != input_.get()) return;
    if (displayMode_ == DisplayMode::FullScreen) input_->releaseInput();
    input_.reset();
}

AudioSystem* RuntimeHost::openAudio() {
    if (audio_) return nullptr;
    audio_ = AudioSystem::open();
    return audio_.get();
}

void RuntimeHost::closeAudio(AudioSystem* audio) {
    if (audio && audio == audio_.get()) audio_.reset();
}

FileSystem* RuntimeHost::openFileSystem() {
    if (fileSystem_) return nullptr;
    fileSystem_ = std::make_unique<FileSystem>();
    return fileSystem_.get();
}

void RuntimeHost::closeFileSystem(FileSystem* fileSystem) {
    if (fileSystem && fileSystem == fileSystem_.get()) fileSystem_.reset();
}

}  // namespace trevok
