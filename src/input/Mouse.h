// The mouse: three buttons, the position in the graphics and the wheel.
#pragma once

#include "input/SystemInputDevice.h"

#include <array>
#include <cstdint>
#include <memory>

namespace trevok {

namespace platform {
class MouseSource;
}

class Mouse final : public SystemInputDevice {
public:
    Mouse(InputSystem& owner, std::unique_ptr<platform::MouseSource> source);
    ~Mouse() override;
    void update() override;
    // Moves by a relative motion, kept inside the graphics.
    void moveBy(int32_t dx, int32_t dy);

private:
    bool acquireSource() override;
    void unacquireSource() override;
    std::unique_ptr<platform::MouseSource> source_;
    std::array<bool, 4> buttonsRead_{};  // captured feed: the buttons at the last reading
};

}  // namespace trevok
