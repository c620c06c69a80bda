// RuntimeHost: the root of the device layer while a program runs. It owns
// the application window and its message pump, the run state (running,
// suspended), the device objects, and the small system services.
#pragma once

#include "platform/Window.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace trevok {

class Debugger;
class GraphicsDevice;
class InputSystem;
class AudioSystem;
class FileSystem;
class TimerSet;

enum class DisplayMode : int32_t { None = 0, ScaledWindow = 1, Window = 2, FullScreen = 3 };

namespace messages {
constexpr int32_t kStop = 1025;
constexpr int32_t kResume = 1026;
constexpr int32_t kEnd = 1027;
}  // namespace messages

class RuntimeHost {
public:
    // Null if a host exists already, or if the window cannot be made (then
    // `failure`, when given, says why).
    static std::unique_ptr<RuntimeHost> create(const std::string& commandLine, Debugger* debugger,
                                               int32_t windowFlags, std::string* failure = nullptr);
    ~RuntimeHost();
    RuntimeHost(const RuntimeHost&) = delete;
    RuntimeHost& operator=(const RuntimeHost&) = delete;

    // The single live host that errors and commands report to, or null.
    static RuntimeHost* active();

    // Drains the window's messages; holds a suspended program. Answers
    // whether the program may go on.
    bool idle();
    // The same answer, but the messages are drained at most once a
    // millisecond: statement hooks run between every two statements, and a
    // pump each time would cost more than the statements themselves.
    bool idleEveryMillisecond();
    bool delay(int32_t milliseconds);

    // Any thread: they only post messages (and requestEnd detaches the debugger).
    void requestStop();
    void requestResume();
    void requestEnd();

    void stopProgram();
    void onStatement(int32_t a, int32_t b);
    void onEnterFunction(int32_t a, int32_t b, int32_t c);
    void onLeaveFunction();
    void onLog(const char* text);
    void reportError(const char* text);
    void reportEnd(const char* text);

    const std::string& commandLine() const { return commandLine_; }
    bool execFile(const std::string& command);
    void setTitle(const std::string& title, const std::string& closePrompt);
    const std::string& title() const { return title_; }
    void setPointerVisible(bool visible);
    // Puts the system pointer at a position in graphics coordinates.
    void moveMouse(int32_t x, int32_t y);
    bool pointerVisible() const { return pointerVisible_; }

    bool running() const;
    bool suspended() const { return suspended_; }
    bool debuggerAttached() const;
    DisplayMode displayMode() const { return displayMode_; }
    void setDisplayMode(DisplayMode mode) { displayMode_ = mode; }
    void setBusy(bool busy) { busy_ = busy; }
    platform::AppWindow& window() { return *window_; }

    // Device objects: each open answers null if its object exists already;
    // each close ignores objects the host does not hold.
    GraphicsDevice* openGraphics(int32_t width, int32_t height, int32_t depth, int32_t driver,
                                 int32_t flags);
    void closeGraphics(GraphicsDevice* device);
    void paint();
    GraphicsDevice* graphics() const { return graphics_.get(); }
    InputSystem* openInput();
    void closeInput(InputSystem* input);
    InputSystem* input() const { return input_.get(); }
    AudioSystem* openAudio();
    void closeAudio(AudioSystem* audio);
    AudioSystem* audio() const { return audio_.get(); }
    FileSystem* openFileSystem();
    void closeFileSystem(FileSystem* fileSystem);
    FileSystem* fileSystem() const { return fileSystem_.get(); }

    TimerSet& timers() { return *timers_; }

    void forceSuspend();
    void forceResume();

private:
    RuntimeHost(std::unique_ptr<platform::AppWindow> window, const std::string& commandLine,
                Debugger* debugger);

    Debugger* takeDebugger();
    void endProgram();  // detach the debugger, clear running, wake the pump
    void handleEvent(const platform::WindowEvent& event);
    void handleClose();
    void handleFullScreenEvent(const platform::WindowEvent& event);
    void handleWindowedEvent(const platform::WindowEvent& event);
    void feedMousePosition(int32_t x, int32_t y);
    void suspend();
    void resume();

    std::unique_ptr<platform::AppWindow> window_;
    std::unique_ptr<AudioSystem> audio_;
    std::unique_ptr<InputSystem> input_;
    std::unique_ptr<GraphicsDevice> graphics_;
    std::unique_ptr<FileSystem> fileSystem_;
    std::unique_ptr<TimerSet> timers_;
    std::string commandLine_;
    bool pointerVisible_ = true;
    std::string title_;
    std::string closePrompt_;

    DisplayMode displayMode_ = DisplayMode::None;
    bool suspended_ = false;
    bool busy_ = false;
    std::chrono::steady_clock::time_point nextPump_{};
};

}  // namespace trevok
