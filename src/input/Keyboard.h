// The keyboard: 256 keys by their key numbers.
#pragma once

#include "input/SystemInputDevice.h"

#include <array>
#include <cstdint>
#include <memory>

namespace trevok {

namespace platform {
class KeyboardSource;
}

class Keyboard final : public SystemInputDevice {
public:
    Keyboard(InputSystem& owner, std::unique_ptr<platform::KeyboardSource> source);
    // Defined where KeyboardSource is complete, since unique_ptr cannot delete a forward-declared
    // type.
    ~Keyboard() override;
    void update() override;

private:
    bool acquireSource() override;
    void unacquireSource() override;
    // Used without a null check unless the feed is scripted, so other feeds must supply it.
    std::unique_ptr<platform::KeyboardSource> source_;
};

}  // namespace trevok
