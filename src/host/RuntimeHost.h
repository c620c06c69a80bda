// RuntimeHost: the host of a run. It owns the application window and its
// message pump, the program's state (running, suspended), the debugger, and
// the small system services; it serves the run's display and input parts
// with the window's events.
#pragma once

#include "platform/window/Display.h"
#include "platform/window/Window.h"
#include "runtime/Run.h"

#include <atomic>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace trevok {

class Debugger;
class GraphicsDevice;
class InputSystem;

enum class DisplayMode : int32_t { None = 0, ScaledWindow = 1, Window = 2, FullScreen = 3 };

namespace messages {
constexpr int32_t kStop = 1025;
constexpr int32_t kResume = 1026;
constexpr int32_t kEnd = 1027;
}  // namespace messages

class RuntimeHost final : public RunHost {
public:
    // Null if the window cannot be made (then `failure`, when given, says why).
    static std::unique_ptr<RuntimeHost> create(Run& run, const std::string& commandLine,
                                               Debugger* debugger, int32_t windowFlags,
                                               std::string* failure = nullptr);
    ~RuntimeHost() override;
    RuntimeHost(const RuntimeHost&) = delete;
    RuntimeHost& operator=(const RuntimeHost&) = delete;

    // The host of the run in progress, or null.
    static RuntimeHost* current();

    bool idle() override;
    bool idleEveryMillisecond() override;
    bool delay(int32_t milliseconds) override;
    platform::AppWindow& window() override { return *window_; }

    // Any thread: they only post messages (and requestEnd detaches the debugger).
    void requestStop() override;
    void requestResume() override;
    void requestEnd() override;

    void stopProgram() override;
    void onStatement(int32_t a, int32_t b) override;
    void onEnterFunction(int32_t a, int32_t b, int32_t c) override;
    void onLeaveFunction() override;
    void onLog(const char* text) override;
    void reportError(const char* text) override;
    void reportEnd(const char* text) override;

    void subsystemOpened() override;
    void subsystemClosing() override;

    const std::string& commandLine() const { return commandLine_; }
    bool execFile(const std::string& command);
    void setTitle(const std::string& title, const std::string& closePrompt);
    const std::string& title() const { return title_; }
    void setPointerVisible(bool visible) override;
    void moveMouse(int32_t x, int32_t y) override;
    std::optional<PictureSize> graphicsSize() override;
    bool pointerVisible() const { return pointerVisible_; }

    bool suspended() const { return suspended_; }
    DisplayMode displayMode() const;

    // The run's display and input devices, when open.
    GraphicsDevice* graphics() const;
    InputSystem* input() const;

    // Windowed modes show the front buffer in the window.
    void paint();

    void forceSuspend();
    void forceResume();

private:
    RuntimeHost(Run& run, std::unique_ptr<platform::AppWindow> window,
                const std::string& commandLine, Debugger* debugger);

    Debugger* takeDebugger();
    void endProgram();  // detach the debugger, clear running, wake the pump
    void handleEvent(const platform::WindowEvent& event);
    void handleClose();
    void handleFullScreenEvent(const platform::WindowEvent& event);
    void handleWindowedEvent(const platform::WindowEvent& event);
    // Where the picture sits in the window, while a display is open.
    std::optional<platform::PictureFit> pictureFit() const;
    // A pointer position from the window, given to input in graphics coordinates.
    void feedMousePosition(int32_t x, int32_t y);
    void suspend();
    void resume();

    Run& run_;
    std::unique_ptr<platform::AppWindow> window_;
    std::string commandLine_;
    // Touched by requestEnd from other threads too.
    std::atomic<Debugger*> debugger_;
    std::atomic<bool> programRunning_{true};
    // A stop was asked for and its message not yet taken: the statement
    // hook's pump must not skip it, or a debugger stopping at a statement
    // would stop some statements later.
    std::atomic<bool> stopPending_{false};
    bool pointerVisible_ = true;
    std::string title_;
    std::string closePrompt_;
    bool suspended_ = false;
    std::chrono::steady_clock::time_point nextPump_{};
};

}  // namespace trevok
