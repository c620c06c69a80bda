// A joystick or game controller: three axes and 31 buttons, polled.
#pragma once

#include "input/SystemInputDevice.h"

#include <array>
#include <cstdint>
#include <memory>

namespace trevok {

namespace platform {
class JoystickSource;
}

class Joystick final : public SystemInputDevice {
public:
    static constexpr int32_t kGamepad = 1;
    static constexpr int32_t kOtherJoystick = 2;

    Joystick(InputSystem& owner, std::unique_ptr<platform::JoystickSource> source);
    // A joystick fed only by a run director's script.
    Joystick(InputSystem& owner, int32_t type);
    ~Joystick() override;
    void update() override;
    int32_t type() const { return type_; }
    // Sets an axis from its raw reading, 0..65535.
    void setRawAxis(int32_t axis, int32_t raw);

private:
    bool acquireSource() override;
    std::unique_ptr<platform::JoystickSource> source_;
    int32_t type_;
    uint32_t lastPoll_ = 0;
    std::array<int32_t, 3> axesRead_{-1, -1, -1};  // captured feed: the last reading
    std::array<bool, 32> buttonsRead_{};
};

}  // namespace trevok
