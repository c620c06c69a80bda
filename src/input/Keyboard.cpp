/*
 * Moves key changes from the keyboard source into the program. Until the keyboard is acquired, an
 * update just pumps the window's events; afterwards it fetches a batch from the source and
 * delivers the events in the order they came.
 */
#include "input/Keyboard.h"

#include "platform/input/InputSources.h"

namespace trevok {

Keyboard::Keyboard(InputSystem& owner, std::unique_ptr<platform::KeyboardSource> source)
    : SystemInputDevice(owner), source_(std::move(source)) {}

Keyboard::~Keyboard() = default;

bool Keyboard::acquireSource() { return source_->acquire(); }

void Keyboard::unacquireSource() { source_->unacquire(); }

void Keyboard::update() {
    if (!acquired_) {
        pump();
        return;
    }
    if (feed_ == InputFeed::Scripted) return;
    std::array<platform::KeyEvent, kQueueSize> events;
    int32_t count = source_->fetch(events);
    for (int32_t i = 0; i < count; ++i) {
        const platform::KeyEvent& event = events[i];
        // Key numbers outside 1..255 have no place among the 256 keys.
        if (event.key < 1 || event.key > 255) continue;
        deliver({event.down ? InputChange::Kind::KeyDown : InputChange::Kind::KeyUp, event.key});
    }
}

}  // namespace trevok
