#include "host/RuntimeHost.h"

#include "cpu/Executor.h"
#include "graphics/GraphicsDevice.h"
#include "graphics/GraphicsState.h"
#include "input/InputSystem.h"
#include "io/FileSystem.h"
#include "platform/os/ShellOpen.h"
#include "platform/window/Display.h"
#include "platform/window/MessageBox.h"
#include "runtime/CommandLine.h"
#include "runtime/RunDirector.h"
#include "trevok/runtime.h"

#include <algorithm>

namespace trevok {

std::unique_ptr<RuntimeHost> RuntimeHost::create(Run& run, const std::string& commandLine,
                                                 Debugger* debugger, int32_t windowFlags,
                                                 std::string* failure) {
    auto window = platform::AppWindow::create("Trevok Runtime Window", (windowFlags & 1) != 0);
    if (!window) {
        if (failure) *failure = platform::AppWindow::lastError();
        return nullptr;
    }
    return std::unique_ptr<RuntimeHost>(
        new RuntimeHost(run, std::move(window), commandLine, debugger));
}

RuntimeHost::RuntimeHost(Run& run, std::unique_ptr<platform::AppWindow> window,
                         const std::string& commandLine, Debugger* debugger)
    : run_(run), window_(std::move(window)), commandLine_(commandLine), debugger_(debugger) {}

RuntimeHost::~RuntimeHost() = default;

// The run's host is always this class: the program launch makes it.
RuntimeHost* RuntimeHost::current() { return static_cast<RuntimeHost*>(runHost()); }

GraphicsDevice* RuntimeHost::graphics() const {
    GraphicsState* state = run_.find<GraphicsState>();
    return state ? state->device.get() : nullptr;
}

InputSystem* RuntimeHost::input() const { return run_.find<InputSystem>(); }

std::optional<PictureSize> RuntimeHost::graphicsSize() {
    GraphicsDevice* device = graphics();
    if (!device) return std::nullopt;
    return PictureSize{device->width(), device->height()};
}

DisplayMode RuntimeHost::displayMode() const {
    GraphicsDevice* device = graphics();
    if (!device) return DisplayMode::None;
    switch (device->presentMode()) {
        case platform::PresentMode::FullScreen: return DisplayMode::FullScreen;
        case platform::PresentMode::ScaledWindow:
        case platform::PresentMode::FullScreenInWindow: return DisplayMode::ScaledWindow;
        default: return DisplayMode::Window;
    }
}

Debugger* RuntimeHost::takeDebugger() { return debugger_.exchange(nullptr); }

void RuntimeHost::endProgram() {
    debugger_ = nullptr;
    programRunning_ = false;
    platform::AppWindow::postPrivateMessage(messages::kEnd);
}

// ---- message pump ----------------------------------------------------------

bool RuntimeHost::idle() {
    platform::WindowEvent event;
    for (;;) {
        if (suspended_ && programRunning_.load()) {
            window_->waitEvent(event);
        } else if (!window_->pollEvent(event)) {
            // A recording or replaying run takes its input here, once the
            // window's own messages are handled.
            if (RunDirector* director = RunDirector::current()) director->inputPoint(*this);
            return programRunning_.load();
        }
        if (event.kind == platform::EventKind::Private) {
            if (event.privateMessage == messages::kStop) {
                stopPending_ = false;
                if (!suspended_) forceSuspend();
            }
            if (event.privateMessage == messages::kResume && suspended_) forceResume();
            continue;
        }
        handleEvent(event);
    }
}

bool RuntimeHost::idleEveryMillisecond() {
    // A recorded or replayed run takes its input at every pump, so both must
    // pump at the same statements whatever the clock says.
    if (RunDirector::current()) return idle();
    const auto now = std::chrono::steady_clock::now();
    if (now < nextPump_ && !stopPending_.load()) return programRunning_.load();
    nextPump_ = now + std::chrono::milliseconds(1);
    return idle();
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
    switch (event.kind) {
        case platform::EventKind::Exposed: paint(); break;
        case platform::EventKind::CloseRequested: handleClose(); return;
        default: break;
    }
    if (displayMode() == DisplayMode::FullScreen) {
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
    InputSystem* devices = input();
    if (!devices) return;
    devices->acquireInput();
    devices->feedAcquired(event);
}

void RuntimeHost::handleWindowedEvent(const platform::WindowEvent& event) {
    InputSystem* devices = input();
    if (suspended_ || !devices) return;
    switch (event.kind) {
        case platform::EventKind::KeyDown:
            if (!event.repeat && event.key != 0) devices->keyDown(event.key);
            break;
        case platform::EventKind::KeyUp:
            if (event.key != 0) devices->keyUp(event.key);
            break;
        case platform::EventKind::MouseMove: feedMousePosition(event.x, event.y); break;
        case platform::EventKind::MouseButtonDown:
            devices->mouseButtonDown(event.button);
            window_->captureMouse(true);
            break;
        case platform::EventKind::MouseButtonUp:
            devices->mouseButtonUp(event.button);
            if (event.buttonsHeld == 0) window_->captureMouse(false);
            break;
        case platform::EventKind::MouseWheel:
            if (graphics()) devices->addWheel(event.wheel);
            break;
        default: break;
    }
}

std::optional<platform::PictureFit> RuntimeHost::pictureFit() const {
    GraphicsDevice* device = graphics();
    if (!device) return std::nullopt;
    int32_t clientWidth = 0, clientHeight = 0;
    window_->clientSize(clientWidth, clientHeight);
    return platform::PictureFit(device->presentMode(), device->width(), device->height(),
                                clientWidth, clientHeight);
}

void RuntimeHost::feedMousePosition(int32_t x, int32_t y) {
    std::optional<platform::PictureFit> fit = pictureFit();
    InputSystem* devices = input();
    if (!fit || !devices) return;
    const platform::Point picture = fit->toPicture({x, y});
    devices->setMousePosition(picture.x, picture.y);
}

// With no display there is no picture to aim at: the position is the desktop's.
void RuntimeHost::moveMouse(int32_t x, int32_t y) {
    if (std::optional<platform::PictureFit> fit = pictureFit()) {
        const platform::Point client = fit->toClient({x, y});
        window_->warpMouse(client.x, client.y);
    } else {
        platform::AppWindow::warpMouseOnDesktop(x, y);
    }
}

// ---- suspend and resume ----------------------------------------------------

void RuntimeHost::suspend() {
    if (displayMode() == DisplayMode::FullScreen) {
        graphics()->backupCanvases();
        if (InputSystem* devices = input()) devices->releaseInput();
    }
    suspended_ = true;
    if (Debugger* debugger = debugger_.load()) debugger->onSuspended();
}

void RuntimeHost::resume() {
    if (displayMode() == DisplayMode::FullScreen) {
        if (InputSystem* devices = input()) devices->acquireInput();
        graphics()->restoreCanvases();
    }
    suspended_ = false;
    if (Debugger* debugger = debugger_.load()) debugger->onResumed();
}

// Full screen hands the screen back to the desktop before suspending, so a
// message box or another program can be seen, and takes it again to resume;
// the windowed modes simply stop and go on.
void RuntimeHost::forceSuspend() {
    if (displayMode() == DisplayMode::FullScreen) platform::handScreenBack(*window_);
    suspend();
}

void RuntimeHost::forceResume() {
    if (displayMode() == DisplayMode::FullScreen) platform::takeScreen(*window_);
    resume();
}

void RuntimeHost::stopProgram() {
    if (!suspended_) forceSuspend();
}

// ---- requests from the Runtime interface (any thread) ----------------------

void RuntimeHost::requestStop() {
    stopPending_ = true;
    platform::AppWindow::postPrivateMessage(messages::kStop);
}

void RuntimeHost::requestResume() { platform::AppWindow::postPrivateMessage(messages::kResume); }

// Also stops guest code that never calls a command: its next slice ends and
// the run looks for the end request between slices.
void RuntimeHost::requestEnd() {
    endProgram();
    requestGuestStop();
}

// ---- debugger forwarding and final reports ---------------------------------

void RuntimeHost::onStatement(int32_t a, int32_t b) {
    if (Debugger* debugger = debugger_.load()) debugger->onStatement(a, b);
}

void RuntimeHost::onEnterFunction(int32_t a, int32_t b, int32_t c) {
    if (Debugger* debugger = debugger_.load()) debugger->onEnterFunction(a, b, c);
}

void RuntimeHost::onLeaveFunction() {
    if (Debugger* debugger = debugger_.load()) debugger->onLeaveFunction();
}

void RuntimeHost::onLog(const char* text) {
    if (Debugger* debugger = debugger_.load()) debugger->onLog(text);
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
    // A Windows name like any other; a bare name found nowhere here stays
    // as it is, for the PATH.
    auto file = FileSystem::hostPath(parts.file);
    return file && platform::shellOpen(*file, parts.parameters);
}

void RuntimeHost::setTitle(const std::string& title, const std::string& closePrompt) {
    title_ = title;
    closePrompt_ = closePrompt;
    window_->setTitle(title);
}

void RuntimeHost::setPointerVisible(bool visible) {
    if (visible == pointerVisible_) return;
    pointerVisible_ = visible;
    DisplayMode mode = displayMode();
    if (mode == DisplayMode::ScaledWindow || mode == DisplayMode::Window)
        window_->setCursorVisible(visible);
}

// ---- the parts the host serves ---------------------------------------------

// A display or the input devices opened: the pointer is hidden in a window
// if the program asked for that, and full screen takes keyboard and mouse.
void RuntimeHost::subsystemOpened() {
    DisplayMode mode = displayMode();
    if (mode == DisplayMode::None) return;
    if (mode != DisplayMode::FullScreen && !pointerVisible_) window_->setCursorVisible(false);
    InputSystem* devices = input();
    if (mode == DisplayMode::FullScreen && devices && !devices->inputAcquired())
        devices->acquireInput();
}

// Full screen gives keyboard and mouse back before its display or the input
// devices go.
void RuntimeHost::subsystemClosing() {
    InputSystem* devices = input();
    if (displayMode() == DisplayMode::FullScreen && devices) devices->releaseInput();
}

// Windowed modes show the front buffer in the window; full screen presents
// on every flip.
void RuntimeHost::paint() {
    DisplayMode mode = displayMode();
    if (mode == DisplayMode::Window || mode == DisplayMode::ScaledWindow) graphics()->present();
}

}  // namespace trevok
