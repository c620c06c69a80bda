// The application window and its event queue (SDL2). The host sees window
// events in its own terms; nothing above this layer includes SDL.
#pragma once

#include "platform/os/Clock.h"

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;

namespace trevok::platform {

enum class EventKind {
    None,
    CloseRequested,
    KeyDown,  // key: runtime key number; repeat: auto-repeat
    KeyUp,
    MouseMove,        // x, y: client coordinates
    MouseButtonDown,  // button: 1 left, 2 right, 3 middle
    MouseButtonUp,    // buttonsHeld: bit 0 left, 1 right, 2 middle after the release
    MouseWheel,       // wheel: signed, 120 per notch
    FocusGained,
    FocusLost,
    Exposed,
    Private,  // privateMessage: 1025, 1026 or 1027
    Other,
};

struct WindowEvent {
    EventKind kind = EventKind::None;
    int32_t key = 0;
    bool repeat = false;
    int32_t x = 0, y = 0;
    int32_t button = 0;
    uint32_t buttonsHeld = 0;
    int32_t wheel = 0;
    int32_t privateMessage = 0;
};

class AppWindow {
public:
    // A hidden window; null if the video system cannot be started.
    static std::unique_ptr<AppWindow> create(const std::string& title, bool topmost);
    // Why the last create failed.
    static std::string lastError();
    ~AppWindow();

    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    void setTitle(const std::string& title);
    std::string title() const;
    bool pollEvent(WindowEvent& event);  // false when the queue is empty
    void waitEvent(WindowEvent& event);  // blocks until one arrives
    // Whether a close request, or the private message `number`, waits in
    // the queue, without taking anything off it: lets a long wait elsewhere
    // give way to the pump.
    bool closeOrMessagePending(int32_t number);
    void setCursorVisible(bool visible);
    void captureMouse(bool capture);
    // Client area size in window coordinates (the coordinates of mouse events).
    void clientSize(int32_t& width, int32_t& height) const;
    // Puts the system pointer at a client position, or at a desktop position.
    void warpMouse(int32_t x, int32_t y);
    static void warpMouseOnDesktop(int32_t x, int32_t y);
    void raise();
    bool visible() const;
    SDL_Window* sdlWindow() const { return window_; }

    // Thread-safe: queues a private message that wakes a blocked waitEvent.
    static void postPrivateMessage(int32_t number);

private:
    explicit AppWindow(SDL_Window* window) : window_(window) {}
    bool translate(const void* sdlEvent, WindowEvent& event);

    SDL_Window* window_;
};

}  // namespace trevok::platform
