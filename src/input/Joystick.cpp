/*
 * Reads a polled joystick and passes its axes and buttons on in a way that depends on the feed. A
 * live feed writes the whole reading into the device's state; a captured feed compares it with the
 * previous reading and delivers the differences. A scripted joystick, or one built without a
 * source, gets its state from outside, so updating it does nothing.
 */
#include "input/Joystick.h"

#include "input/InputSystem.h"
#include "platform/input/InputSources.h"
#include "platform/os/Clock.h"

namespace trevok {

namespace {
// Full-scale joystick axes 0..65535 map to -1..1: the factor is the float
// nearest to 1/32767.5.
constexpr float kAxisScale = 3.0518044e-05f;
constexpr uint32_t kJoystickPollMillis = 3;
}  // namespace

Joystick::Joystick(InputSystem& owner, std::unique_ptr<platform::JoystickSource> source)
    : SystemInputDevice(owner),
      source_(std::move(source)),
      type_(source_->gamepad() ? kGamepad : kOtherJoystick) {}

Joystick::Joystick(InputSystem& owner, int32_t type) : SystemInputDevice(owner), type_(type) {}

Joystick::~Joystick() = default;

bool Joystick::acquireSource() { return source_ && source_->acquire(); }

void Joystick::setRawAxis(int32_t axis, int32_t raw) {
    // Raw 0 gives -1, raw 65535 gives about 1, and the centre lies between 32767 and 32768.
    setAxis(axis, static_cast<float>(raw) * kAxisScale - 1.0f);
}

void Joystick::update() {
    if (feed_ == InputFeed::Scripted || !source_) return;
    uint32_t now = platform::millisecs();
    // The unsigned difference stays right when the millisecond counter wraps: from 4294967295 to 2
    // counts as 3, enough to poll again.
    if (now - lastPoll_ < kJoystickPollMillis) return;
    if (!source_->poll()) {
        // Dropping the flag first makes acquire() reset the state, so nothing stays held down
        // after a lost device. If that fails, lastPoll_ keeps its old value and the next update
        // tries again without waiting.
        acquired_ = false;
        pump();
        acquire();
        if (!acquired_) return;
    }
    lastPoll_ = now;
    platform::JoystickReading reading;
    if (!source_->read(reading)) return;
    if (feed_ == InputFeed::Live) {
        for (int32_t i = 0; i < 3; ++i) setRawAxis(i, reading.axes[i]);
        for (int32_t button = 1; button <= 31; ++button)
            setState(button, reading.buttons[button - 1]);
        return;
    }
    // Captured: only what changed since the last reading.
    using Kind = InputChange::Kind;
    const int32_t port = owner_.portOf(this);
    for (int32_t i = 0; i < 3; ++i) {
        // The stored axes start at -1, outside the raw range, so the first reading delivers all
        // three.
        if (reading.axes[i] != axesRead_[i]) deliver({Kind::JoyAxis, port, i, reading.axes[i]});
        axesRead_[i] = reading.axes[i];
    }
    for (int32_t button = 1; button <= 31; ++button) {
        const bool down = reading.buttons[button - 1];
        if (down != buttonsRead_[button - 1])
            deliver({down ? Kind::JoyDown : Kind::JoyUp, port, button});
        buttonsRead_[button - 1] = down;
    }
}

}  // namespace trevok
