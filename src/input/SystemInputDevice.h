// A device of the system (keyboard, mouse, joystick) and what it shares.
#pragma once

#include "input/InputChange.h"
#include "input/InputDevice.h"

#include <array>
#include <cstdint>
#include <memory>

namespace trevok {

class InputSystem;

// A device of the system: fed by window events while not acquired, read
// from its source while acquired.
class SystemInputDevice : public InputDevice {
public:
    explicit SystemInputDevice(InputSystem& owner);

    bool acquired() const { return acquired_; }
    // Entering the acquired state starts from a clean slate.
    void acquire();
    // Leaving it forgets everything the source reported.
    void unacquire();

protected:
    virtual bool acquireSource() = 0;
    virtual void unacquireSource() {}
    // Lets the window's events through (they feed the unacquired devices);
    // ends the program when it must end.
    void pump();
    // Hands a change read from the source on: to the state at once when
    // live, to the run director when captured.
    void deliver(const InputChange& change);

    InputSystem& owner_;
    InputFeed feed_;
    bool acquired_ = false;
};

}  // namespace trevok
