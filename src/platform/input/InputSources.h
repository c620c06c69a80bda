// The devices behind the input system: the keyboard and mouse read directly
// while the program holds them (full screen), the joysticks, and the system
// pointer. Everything here talks to SDL; the input system above does not.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct _SDL_Joystick;

namespace trevok::platform {

class AppWindow;

// Keeps SDL's event subsystem started while the input system lives, and the
// game-controller subsystem from the first time joysticks are wanted (its
// start looks through the system's devices, which a program that never
// reads a joystick should not wait for). `ready` is false when the event
// subsystem cannot start; joysticks are optional and simply absent when
// their subsystem fails.
class InputBackend {
public:
    InputBackend();
    ~InputBackend();
    InputBackend(const InputBackend&) = delete;
    InputBackend& operator=(const InputBackend&) = delete;

    bool ready() const { return events_; }
    // Starts the joystick subsystems once; JoystickSource::enumerate finds
    // nothing before.
    void startJoysticks();

private:
    bool events_ = false;
    bool joysticks_ = false;
};

struct KeyEvent {
    int32_t key;  // runtime key number
    bool down;
};

// Key events taken straight off the window's queue (auto-repeats dropped),
// the way a buffered keyboard is read.
class KeyboardSource {
public:
    // Null without a window to read from.
    static std::unique_ptr<KeyboardSource> open(AppWindow& window);

    bool acquire();
    void unacquire();
    // Fills `events` with the oldest waiting key events; answers how many,
    // or -1 when the queue cannot be read.
    int32_t fetch(std::span<KeyEvent> events);

private:
    KeyboardSource() = default;
};

struct MouseReading {
    int32_t dx = 0, dy = 0;         // relative motion since the last reading
    int32_t wheel = 0;              // 120 per notch
    std::array<bool, 4> buttons{};  // left, right, middle, fourth
};

// The mouse as immediate relative state; acquiring it captures and hides
// the pointer.
class MouseSource {
public:
    static std::unique_ptr<MouseSource> open(AppWindow& window);

    bool acquire();
    void unacquire();
    bool read(MouseReading& reading);

private:
    MouseSource() = default;
};

struct JoystickReading {
    std::array<int32_t, 3> axes{};   // x, y, z in 0..65535
    std::array<bool, 32> buttons{};  // button 1 is index 0
};

class JoystickSource {
public:
    // Every attached joystick in enumeration order; ones that cannot be
    // opened are skipped.
    static std::vector<std::unique_ptr<JoystickSource>> enumerate();
    ~JoystickSource();
    JoystickSource(const JoystickSource&) = delete;
    JoystickSource& operator=(const JoystickSource&) = delete;

    bool gamepad() const { return gamepad_; }
    // False when the device cannot be read (unplugged).
    bool poll();
    // Reopens the device if it went away and came back.
    bool acquire();
    bool read(JoystickReading& reading);

private:
    JoystickSource(_SDL_Joystick* joystick, bool gamepad);
    _SDL_Joystick* joystick_;
    bool gamepad_;
};

// Shows or hides the system pointer while keyboard and mouse are held.
void setPointerHidden(bool hidden);

}  // namespace trevok::platform
