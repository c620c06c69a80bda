// Keyboard, mouse and joysticks. The host creates one InputSystem per run.
// In windowed modes the host's window events feed keyboard and mouse; in
// full screen the two are acquired and read directly. Joysticks are always
// polled; a live run looks for them when the program first asks for one
// (a recorded or replayed run has them from the start: its script names
// them before any input).
#pragma once

#include "input/InputChange.h"
#include "input/InputDevice.h"
#include "input/Joystick.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "runtime/Run.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trevok {

class InputSystem;
class RunDirector;

namespace platform {
class AppWindow;
class InputBackend;
class KeyboardSource;
class MouseSource;
class JoystickSource;
struct WindowEvent;
}  // namespace platform

// What input needs of the run around it, handed in at creation: the system
// never reaches back into the host that feeds it.
struct InputLinks {
    // Dispatches the window's events (which feed the unacquired devices);
    // false when the program must end.
    std::function<bool()> pump;
    // The graphics the mouse stays inside, in pixels; nothing while no
    // display is open.
    std::function<std::optional<PictureSize>()> graphicsSize;
    // Puts the system pointer at a position in graphics coordinates.
    std::function<void(int32_t x, int32_t y)> placePointer;
};

class InputSystem {
public:
    // The keyboard and mouse read from `window`. Answers null when the input
    // layer cannot start; a missing keyboard or mouse is left absent. Either
    // failure goes to `report` with its text.
    static std::unique_ptr<InputSystem> create(platform::AppWindow& window, InputLinks links,
                                               const std::function<void(const char*)>& report);
    ~InputSystem();
    InputSystem(const InputSystem&) = delete;
    InputSystem& operator=(const InputSystem&) = delete;

    const InputLinks& links() const { return links_; }
    InputFeed feed() const { return feed_; }
    RunDirector* director() const { return director_; }

    // Full screen only: take keyboard and mouse for the program, and give
    // them back (on suspension or when the display closes).
    void acquireInput();
    void releaseInput();
    bool inputAcquired() const { return inputAcquired_; }

    Keyboard* keyboard() { return keyboard_.get(); }
    Mouse* mouse() { return mouse_.get(); }
    int32_t joystickCount() {
        openJoysticks();
        return static_cast<int32_t>(joysticks_.size());
    }
    Joystick* joystick(int32_t port);
    int32_t portOf(const Joystick* joystick) const;

    // Sets the mouse position in graphics coordinates, and the system
    // pointer with it while input is not acquired.
    void moveMouse(int32_t x, int32_t y);
    // The character a key number stands for with the modifiers now held.
    int32_t toAscii(int32_t key);

    // Where MouseXSpeed, MouseYSpeed and MouseZSpeed measure from.
    struct {
        int32_t x = 0, y = 0, z = 0;
    } speedFrom;

    // Feeds from the window events in windowed modes.
    void keyDown(int32_t key);
    void keyUp(int32_t key);
    void mouseButtonDown(int32_t button);
    void mouseButtonUp(int32_t button);
    void setMousePosition(int32_t x, int32_t y);
    void addWheel(int32_t delta);
    // In full screen the acquired keyboard and mouse read their events off
    // the window's queue; the ones the host's pump takes first come here.
    void feedAcquired(const platform::WindowEvent& event);

    // Puts a change into the devices' state, whatever the feed: the run
    // director's way in.
    void apply(const InputChange& change);

private:
    InputSystem(InputLinks links, std::unique_ptr<platform::InputBackend> backend);
    // Finds the joysticks, once.
    void openJoysticks();
    // A change from the window: applied, captured or ignored by the feed.
    void deliver(const InputChange& change);

    InputLinks links_;
    RunDirector* director_;
    InputFeed feed_;
    std::unique_ptr<platform::InputBackend> backend_;
    std::unique_ptr<Keyboard> keyboard_;
    std::unique_ptr<Mouse> mouse_;
    std::vector<std::unique_ptr<Joystick>> joysticks_;
    bool joysticksOpened_ = false;
    bool inputAcquired_ = false;
};

}  // namespace trevok
