#include "input/SystemInputDevice.h"

#include "input/InputSystem.h"
#include "runtime/Errors.h"
#include "runtime/RunDirector.h"

namespace trevok {

SystemInputDevice::SystemInputDevice(InputSystem& owner) : owner_(owner), feed_(owner.feed()) {}

// A scripted run never touches the real devices, so taking them cannot fail.
void SystemInputDevice::acquire() {
    if (!acquired_) reset();
    acquired_ = feed_ == InputFeed::Scripted || acquireSource();
}

void SystemInputDevice::unacquire() {
    if (feed_ != InputFeed::Scripted) unacquireSource();
    if (acquired_) reset();
    acquired_ = false;
}

void SystemInputDevice::pump() {
    // A program polling a device in a loop must still end when asked to.
    if (!owner_.links().pump()) raiseSilent();
}

void SystemInputDevice::deliver(const InputChange& change) {
    if (feed_ == InputFeed::Captured) {
        owner_.director()->capture(change);
    } else {
        owner_.apply(change);
    }
}

}  // namespace trevok
