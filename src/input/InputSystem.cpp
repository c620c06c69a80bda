/*
 * Owns a run's keyboard, mouse and joysticks and routes input changes to them. Window input
 * becomes an InputChange and passes through deliver, which applies it at once, hands it to the run
 * director or drops it, depending on the feed. apply then turns a change into calls on the device.
 * A joystick's place in the list is its port number, so the list is filled once and keeps its
 * order.
 */
#include "input/InputSystem.h"

#include "platform/input/InputSources.h"
#include "platform/input/KeyMap.h"
#include "platform/os/Clock.h"
#include "platform/window/Window.h"
#include "runtime/Errors.h"
#include "runtime/RunDirector.h"

#include <algorithm>

namespace trevok {

namespace {
namespace key {
constexpr int32_t kLeftShift = 42, kRightShift = 54;
// The right-hand control and alt keys are the left-hand numbers plus 128, as in 29 + 128 = 157, so
// the mask with 127 in toAscii folds each pair together.
constexpr int32_t kLeftControl = 29, kRightControl = 157;
constexpr int32_t kLeftAlt = 56, kRightAlt = 184;
}  // namespace key

// Cursor keys give the control codes of old text terminals.
int32_t cursorKeyCharacter(int32_t key) {
    switch (key) {
        case 199: return 1;   // Home
        case 200: return 28;  // Up
        case 201: return 5;   // Page Up
        case 203: return 31;  // Left
        case 205: return 30;  // Right
        case 207: return 2;   // End
        case 208: return 29;  // Down
        case 209: return 6;   // Page Down
        case 210: return 3;   // Insert
        case 211: return 4;   // Delete
        default: return 0;
    }
}
}  // namespace

std::unique_ptr<InputSystem> InputSystem::create(platform::AppWindow& window, InputLinks links,
                                                 const std::function<void(const char*)>& report) {
    auto backend = std::make_unique<platform::InputBackend>();
    if (!backend->ready()) {
        report("Create DirectInput failed");
        return nullptr;
    }
    std::unique_ptr<InputSystem> system(new InputSystem(std::move(links), std::move(backend)));
    if (auto keyboard = platform::KeyboardSource::open(window)) {
        system->keyboard_ = std::make_unique<Keyboard>(*system, std::move(keyboard));
    } else {
        report("keyboard: CreateDeviceEx failed");
    }
    if (auto mouse = platform::MouseSource::open(window)) {
        system->mouse_ = std::make_unique<Mouse>(*system, std::move(mouse));
    } else {
        report("mouse: CreateDeviceEx failed");
    }
    // A captured run has to give the director its joystick types, and a scripted one needs ports
    // for its joystick changes to land on, so both open the joysticks now. A live run does not
    // open them here.
    if (system->feed_ != InputFeed::Live) system->openJoysticks();
    return system;
}

// director_ must be declared before feed_, which reads it: members are initialised in the order of
// their declarations, not of this list. Without a director the feed is Live, so code for the other
// two feeds can use director_ unchecked.
InputSystem::InputSystem(InputLinks links, std::unique_ptr<platform::InputBackend> backend)
    : links_(std::move(links)),
      director_(RunDirector::current()),
      feed_(director_ ? director_->inputFeed() : InputFeed::Live),
      backend_(std::move(backend)) {}

// A scripted run has the joysticks its script names, whatever is attached.
void InputSystem::openJoysticks() {
    if (joysticksOpened_) return;
    // Set before the list is filled, so a later call cannot add the same joysticks again under new
    // ports.
    joysticksOpened_ = true;
    if (feed_ == InputFeed::Scripted) {
        for (int32_t type : director_->scriptedJoysticks())
            joysticks_.push_back(std::make_unique<Joystick>(*this, type));
        return;
    }
    backend_->startJoysticks();
    for (auto& source : platform::JoystickSource::enumerate())
        joysticks_.push_back(std::make_unique<Joystick>(*this, std::move(source)));
    if (feed_ == InputFeed::Captured) {
        std::vector<int32_t> types;
        for (const auto& joystick : joysticks_) types.push_back(joystick->type());
        director_->joysticksFound(types);
    }
}

// A joystick that asks while it is still being made is not in the list yet and gets -1.
int32_t InputSystem::portOf(const Joystick* joystick) const {
    for (size_t port = 0; port < joysticks_.size(); ++port)
        if (joysticks_[port].get() == joystick) return static_cast<int32_t>(port);
    return -1;
}

InputSystem::~InputSystem() {
    // The devices were given a reference to this system, so they go first, while its other members
    // still exist.
    joysticks_.clear();
    mouse_.reset();
    keyboard_.reset();
    platform::setPointerHidden(false);
}

void InputSystem::acquireInput() {
    platform::setPointerHidden(true);
    if (mouse_ && !mouse_->acquired()) mouse_->acquire();
    if (keyboard_ && !keyboard_->acquired()) keyboard_->acquire();
    inputAcquired_ = true;
}

void InputSystem::releaseInput() {
    inputAcquired_ = false;
    if (keyboard_) keyboard_->unacquire();
    if (mouse_) mouse_->unacquire();
    platform::setPointerHidden(false);
}

Joystick* InputSystem::joystick(int32_t port) {
    if (port < 0 || port >= joystickCount()) return nullptr;
    return joysticks_[port].get();
}

void InputSystem::moveMouse(int32_t x, int32_t y) {
    if (!mouse_) return;
    // The axes are written directly rather than through deliver, so the program's own move takes
    // effect at once even when the feed is not Live.
    mouse_->setAxis(0, static_cast<float>(x));
    mouse_->setAxis(1, static_cast<float>(y));
    // The window's pointer is placed only while input is not acquired; acquireInput has hidden it
    // otherwise.
    if (!inputAcquired_) links_.placePointer(x, y);
}

int32_t InputSystem::toAscii(int32_t key) {
    // Cursor keys are answered first because the mask below would lose them: Up is 200, and 200 &
    // 127 is 72, a different key number.
    if (int32_t character = cursorKeyCharacter(key)) return character;
    if (!keyboard_) return 0;
    auto held = [&](int32_t left, int32_t right) {
        return keyboard_->isDown(left) || keyboard_->isDown(right);
    };
    // Modifiers are read as they are held now, not as they were at the press, so a Shift let go
    // before GetKey runs no longer counts.
    platform::ModifierState modifiers;
    modifiers.shift = held(key::kLeftShift, key::kRightShift);
    modifiers.control = held(key::kLeftControl, key::kRightControl);
    modifiers.alt = held(key::kLeftAlt, key::kRightAlt);
    return platform::characterForScanCode(key & 127, modifiers);
}

void InputSystem::keyDown(int32_t key) { deliver({InputChange::Kind::KeyDown, key}); }

void InputSystem::keyUp(int32_t key) { deliver({InputChange::Kind::KeyUp, key}); }

void InputSystem::mouseButtonDown(int32_t button) {
    deliver({InputChange::Kind::MouseDown, button});
}

void InputSystem::mouseButtonUp(int32_t button) { deliver({InputChange::Kind::MouseUp, button}); }

void InputSystem::setMousePosition(int32_t x, int32_t y) {
    deliver({InputChange::Kind::MouseMove, x, y});
}

void InputSystem::addWheel(int32_t delta) { deliver({InputChange::Kind::MouseWheel, delta}); }

void InputSystem::deliver(const InputChange& change) {
    switch (feed_) {
        case InputFeed::Live: apply(change); break;
        case InputFeed::Captured: director_->capture(change); break;
        case InputFeed::Scripted: break;  // the window's input is not the program's
    }
}

void InputSystem::apply(const InputChange& change) {
    using Kind = InputChange::Kind;
    switch (change.kind) {
        case Kind::KeyDown:
            if (keyboard_) keyboard_->press(change.a);
            break;
        case Kind::KeyUp:
            if (keyboard_) keyboard_->release(change.a);
            break;
        case Kind::MouseMove:
            if (mouse_) {
                mouse_->setAxis(0, static_cast<float>(change.a));
                mouse_->setAxis(1, static_cast<float>(change.b));
            }
            break;
        case Kind::MouseMotion:
            if (mouse_) mouse_->moveBy(change.a, change.b);
            break;
        case Kind::MouseDown:
            if (mouse_) mouse_->press(change.a);
            break;
        case Kind::MouseUp:
            if (mouse_) mouse_->release(change.a);
            break;
        case Kind::MouseWheel:
            // Wheel deltas add up, while a mouse position replaces the last one: 120 and then 240
            // leave 360 on axis 2.
            if (mouse_) mouse_->addToAxis(2, static_cast<float>(change.a));
            break;
        case Kind::JoyAxis:
            if (Joystick* device = joystick(change.a); device && change.b >= 0 && change.b < 3)
                device->setRawAxis(change.b, change.c);
            break;
        case Kind::JoyDown:
        case Kind::JoyUp:
            // setState ignores a state the button already has, so a repeated JoyDown adds no hit.
            // A change for an unknown port is dropped.
            if (Joystick* device = joystick(change.a))
                device->setState(change.b, change.kind == Kind::JoyDown);
            break;
    }
}

void InputSystem::feedAcquired(const platform::WindowEvent& event) {
    switch (event.kind) {
        case platform::EventKind::KeyDown:
            // press counts each call, so the automatic repeats of a held key would pile up as
            // hits. Key 0 is left out because nextPress uses 0 for an empty queue.
            if (!event.repeat && event.key != 0) keyDown(event.key);
            break;
        case platform::EventKind::KeyUp:
            if (event.key != 0) keyUp(event.key);
            break;
        case platform::EventKind::MouseWheel: addWheel(event.wheel); break;
        default: break;
    }
}

}  // namespace trevok
