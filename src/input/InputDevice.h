// The state every input device keeps, whatever feeds it: which keys or
// buttons are held, how often each was pressed since it was last asked, the
// presses in order (a short ring) and up to 32 axis values.
#pragma once

#include <array>
#include <cstdint>

namespace trevok {

class InputDevice {
public:
    static constexpr int32_t kButtons = 256;
    static constexpr int32_t kAxes = 32;
    static constexpr int32_t kQueueSize = 32;

    InputDevice() = default;
    virtual ~InputDevice() = default;
    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;

    // Brings the state up to date from whatever feeds the device.
    virtual void update() {}

    // Feeding (no update). Button numbers outside 0..255 are ignored.
    void reset();
    void press(int32_t button);
    void release(int32_t button);
    void setState(int32_t button, bool down);
    void setAxis(int32_t index, float value);
    void addToAxis(int32_t index, float delta);
    float storedAxis(int32_t index) const;

    // Queries: each updates first. Numbers outside the arrays answer 0.
    bool isDown(int32_t button);
    int32_t takeHits(int32_t button);
    int32_t nextPress();  // 0 when no press is waiting
    float axis(int32_t index);
    void flush();  // forgets hits and queued presses; held buttons and axes stay

private:
    static bool validButton(int32_t button) { return button >= 0 && button < kButtons; }
    static bool validAxis(int32_t index) { return index >= 0 && index < kAxes; }

    std::array<float, kAxes> axes_{};
    std::array<int32_t, kButtons> hits_{};
    std::array<uint8_t, kButtons> down_{};
    std::array<int32_t, kQueueSize> queue_{};
    // Counts of presses ever queued and ever taken; positions are mod 32.
    uint32_t put_ = 0;
    uint32_t get_ = 0;
};

// An axis value as a whole number (a mouse position): toward zero, NaN as 0,
// and values beyond the integer range held at its ends.
int32_t wholeAxisValue(float value);

}  // namespace trevok
