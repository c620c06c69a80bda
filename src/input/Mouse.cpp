/*
 * Turns relative mouse readings into a position, a wheel total and button states. While
 * unacquired, an update just pumps the window's events. Once acquired, a live feed applies the
 * reading directly, while a captured feed delivers motion, wheel and button changes separately and
 * leaves out whatever did not change.
 */
#include "input/Mouse.h"

#include "input/InputSystem.h"
#include "platform/input/InputSources.h"

#include <algorithm>
#include <optional>

namespace trevok {

namespace {
int32_t clampToSize(int32_t value, int32_t size) {
    // The inner max keeps the bounds in order, as std::clamp requires: size 640 allows 0..639, and
    // size 0 allows just 0.
    return std::clamp(value, 0, std::max(size - 1, 0));
}
}  // namespace

Mouse::Mouse(InputSystem& owner, std::unique_ptr<platform::MouseSource> source)
    : SystemInputDevice(owner), source_(std::move(source)) {}

Mouse::~Mouse() = default;

bool Mouse::acquireSource() {
    // Comparison starts from all buttons up, so one already held on acquiring is captured as a
    // press.
    buttonsRead_ = {};
    return source_->acquire();
}

void Mouse::unacquireSource() { source_->unacquire(); }

void Mouse::update() {
    if (!acquired_) {
        pump();
        return;
    }
    if (feed_ == InputFeed::Scripted) return;
    platform::MouseReading reading;
    if (!source_->read(reading)) return;
    if (feed_ == InputFeed::Live) {
        moveBy(reading.dx, reading.dy);
        addToAxis(2, static_cast<float>(reading.wheel));
        for (int32_t button = 1; button <= 3; ++button)
            setState(button, reading.buttons[button - 1]);
        return;
    }
    using Kind = InputChange::Kind;
    // Captured motion stays relative and unclamped.
    if (reading.dx != 0 || reading.dy != 0) deliver({Kind::MouseMotion, reading.dx, reading.dy});
    if (reading.wheel != 0) deliver({Kind::MouseWheel, reading.wheel});
    for (int32_t button = 1; button <= 3; ++button) {
        const bool down = reading.buttons[button - 1];
        if (down != buttonsRead_[button - 1])
            deliver({down ? Kind::MouseDown : Kind::MouseUp, button});
        buttonsRead_[button - 1] = down;
    }
}

void Mouse::moveBy(int32_t dx, int32_t dy) {
    std::optional<PictureSize> picture = owner_.links().graphicsSize();
    // With no display open there is nothing to stay inside, so the motion is dropped.
    if (!picture) return;
    int32_t x = wholeAxisValue(static_cast<float>(dx) + storedAxis(0));
    int32_t y = wholeAxisValue(static_cast<float>(dy) + storedAxis(1));
    // At width 640, moving 20 right from 630 ends at 639.
    setAxis(0, static_cast<float>(clampToSize(x, picture->width)));
    setAxis(1, static_cast<float>(clampToSize(y, picture->height)));
}

}  // namespace trevok
