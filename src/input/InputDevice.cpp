/*
 * Keeps the held buttons, hit counts, queued presses and axis values of one device. Feeding calls
 * change this state directly, while queries call update first, so a derived device can bring in
 * fresh input there.
 */
#include "input/InputDevice.h"

#include <algorithm>
#include <cmath>

namespace trevok {

void InputDevice::reset() {
    axes_.fill(0.0f);
    hits_.fill(0);
    down_.fill(0);
    put_ = get_ = 0;
}

void InputDevice::press(int32_t button) {
    if (!validButton(button)) return;
    down_[button] = 1;
    ++hits_[button];
    // A press beyond a full ring of unread ones is counted but not queued.
    if (put_ - get_ < static_cast<uint32_t>(kQueueSize)) {
        // put_ keeps counting and is reduced only here: at 33 the press goes into slot 1. Unsigned
        // subtraction keeps the fill count right even after the counters wrap.
        queue_[put_ % kQueueSize] = button;
        ++put_;
    }
}

void InputDevice::release(int32_t button) {
    if (validButton(button)) down_[button] = 0;
}

void InputDevice::setState(int32_t button, bool down) {
    // Reporting the same state twice changes nothing, whereas press counts a hit on each call.
    if (!validButton(button) || down == (down_[button] != 0)) return;
    if (down) {
        press(button);
    } else {
        down_[button] = 0;
    }
}

void InputDevice::setAxis(int32_t index, float value) {
    if (validAxis(index)) axes_[index] = value;
}

void InputDevice::addToAxis(int32_t index, float delta) {
    if (validAxis(index)) axes_[index] += delta;
}

float InputDevice::storedAxis(int32_t index) const {
    return validAxis(index) ? axes_[index] : 0.0f;
}

bool InputDevice::isDown(int32_t button) {
    update();
    return validButton(button) && down_[button] != 0;
}

int32_t InputDevice::takeHits(int32_t button) {
    update();
    if (!validButton(button)) return 0;
    int32_t hits = hits_[button];
    hits_[button] = 0;
    return hits;
}

int32_t InputDevice::nextPress() {
    update();
    if (get_ == put_) return 0;
    int32_t button = queue_[get_ % kQueueSize];
    ++get_;
    return button;
}

float InputDevice::axis(int32_t index) {
    update();
    return storedAxis(index);
}

void InputDevice::flush() {
    // Updating first means that input due but not yet read is forgotten as well.
    update();
    hits_.fill(0);
    put_ = get_ = 0;
}

int32_t wholeAxisValue(float value) {
    if (std::isnan(value)) return 0;
    // 2147483520 is the largest float below 2^31; converting 2^31 itself to int32_t would be
    // undefined.
    return static_cast<int32_t>(std::clamp(value, -2147483648.0f, 2147483520.0f));
}

}  // namespace trevok
