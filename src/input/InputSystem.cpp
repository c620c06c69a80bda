#include "input/InputSystem.h"

#include "graphics/GraphicsDevice.h"
#include "graphics/GraphicsState.h"
#include "platform/Clock.h"
#include "platform/InputSources.h"
#include "platform/KeyMap.h"
#include "platform/Window.h"
#include "runtime/Errors.h"
#include "runtime/Run.h"

#include <algorithm>
#include <cmath>

namespace trevok {

namespace {
// Full-scale joystick axes 0..65535 map to -1..1: the factor is the float
// nearest to 1/32767.5.
constexpr float kAxisScale = 3.0518044e-05f;
constexpr uint32_t kJoystickPollMillis = 3;

namespace key {
constexpr int32_t kLeftShift = 42, kRightShift = 54;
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

int32_t clampToSize(int32_t value, int32_t size) { return std::clamp(value, 0, std::max(size - 1, 0)); }

int32_t truncateToInt(float value) {
    if (std::isnan(value)) return 0;
    return static_cast<int32_t>(std::clamp(value, -2147483648.0f, 2147483520.0f));
}
}  // namespace

// ---- system devices --------------------------------------------------------

void SystemInputDevice::acquire() {
    if (!acquired_) reset();
    acquired_ = acquireSource();
}

void SystemInputDevice::unacquire() {
    unacquireSource();
    if (acquired_) reset();
    acquired_ = false;
}

void SystemInputDevice::pumpHost() {
    // A program polling a device in a loop must still end when asked to.
    if (!owner_.host().idle()) raiseSilent();
}

Keyboard::Keyboard(InputSystem& owner, std::unique_ptr<platform::KeyboardSource> source)
    : SystemInputDevice(owner), source_(std::move(source)) {}

Keyboard::~Keyboard() = default;

bool Keyboard::acquireSource() { return source_->acquire(); }

void Keyboard::unacquireSource() { source_->unacquire(); }

void Keyboard::update() {
    if (!acquired_) {
        pumpHost();
        return;
    }
    std::array<platform::KeyEvent, kQueueSize> events;
    int32_t count = source_->fetch(events);
    for (int32_t i = 0; i < count; ++i) {
        const platform::KeyEvent& event = events[i];
        if (event.key < 1 || event.key > 255) continue;
        if (event.down) {
            press(event.key);
        } else {
            release(event.key);
        }
    }
}

Mouse::Mouse(InputSystem& owner, std::unique_ptr<platform::MouseSource> source)
    : SystemInputDevice(owner), source_(std::move(source)) {}

Mouse::~Mouse() = default;

bool Mouse::acquireSource() { return source_->acquire(); }

void Mouse::unacquireSource() { source_->unacquire(); }

void Mouse::update() {
    if (!acquired_) {
        pumpHost();
        return;
    }
    platform::MouseReading reading;
    if (!source_->read(reading)) return;
    GraphicsState* display = runPart<GraphicsState>();
    if (GraphicsDevice* graphics = display ? display->device.get() : nullptr) {
        int32_t x = truncateToInt(static_cast<float>(reading.dx) + storedAxis(0));
        int32_t y = truncateToInt(static_cast<float>(reading.dy) + storedAxis(1));
        setAxis(0, static_cast<float>(clampToSize(x, graphics->width())));
        setAxis(1, static_cast<float>(clampToSize(y, graphics->height())));
    }
    addToAxis(2, static_cast<float>(reading.wheel));
    for (int32_t button = 1; button <= 3; ++button) setState(button, reading.buttons[button - 1]);
}

Joystick::Joystick(InputSystem& owner, std::unique_ptr<platform::JoystickSource> source)
    : SystemInputDevice(owner),
      source_(std::move(source)),
      type_(source_->gamepad() ? kGamepad : kOtherJoystick) {}

Joystick::~Joystick() = default;

bool Joystick::acquireSource() { return source_->acquire(); }

void Joystick::update() {
    uint32_t now = platform::millisecs();
    if (now - lastPoll_ < kJoystickPollMillis) return;
    if (!source_->poll()) {
        acquired_ = false;
        pumpHost();
        acquire();
        if (!acquired_) return;
    }
    lastPoll_ = now;
    platform::JoystickReading reading;
    if (!source_->read(reading)) return;
    for (int32_t i = 0; i < 3; ++i) {
        setAxis(i, static_cast<float>(reading.axes[i]) * kAxisScale - 1.0f);
    }
    for (int32_t button = 1; button <= 31; ++button) setState(button, reading.buttons[button - 1]);
}

// ---- the system ------------------------------------------------------------

std::unique_ptr<InputSystem> InputSystem::create(RunHost& host) {
    auto backend = std::make_unique<platform::InputBackend>();
    if (!backend->ready()) {
        host.reportEnd("Create DirectInput failed");
        return nullptr;
    }
    std::unique_ptr<InputSystem> system(new InputSystem(host, std::move(backend)));
    if (auto keyboard = platform::KeyboardSource::open(host.window())) {
        system->keyboard_ = std::make_unique<Keyboard>(*system, std::move(keyboard));
    } else {
        host.reportEnd("keyboard: CreateDeviceEx failed");
    }
    if (auto mouse = platform::MouseSource::open(host.window())) {
        system->mouse_ = std::make_unique<Mouse>(*system, std::move(mouse));
    } else {
        host.reportEnd("mouse: CreateDeviceEx failed");
    }
    for (auto& source : platform::JoystickSource::enumerate()) {
        system->joysticks_.push_back(std::make_unique<Joystick>(*system, std::move(source)));
    }
    return system;
}

InputSystem::InputSystem(RunHost& host, std::unique_ptr<platform::InputBackend> backend)
    : host_(host), backend_(std::move(backend)) {}

InputSystem::~InputSystem() {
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

int32_t InputSystem::joyType(int32_t port) {
    Joystick* device = joystick(port);
    return device ? device->type() : 0;
}

void InputSystem::moveMouse(int32_t x, int32_t y) {
    if (!mouse_) return;
    mouse_->setAxis(0, static_cast<float>(x));
    mouse_->setAxis(1, static_cast<float>(y));
    if (!inputAcquired_) host_.moveMouse(x, y);
}

int32_t InputSystem::toAscii(int32_t key) {
    if (int32_t character = cursorKeyCharacter(key)) return character;
    if (!keyboard_) return 0;
    auto held = [&](int32_t left, int32_t right) {
        return keyboard_->isDown(left) || keyboard_->isDown(right);
    };
    platform::ModifierState modifiers;
    modifiers.shift = held(key::kLeftShift, key::kRightShift);
    modifiers.control = held(key::kLeftControl, key::kRightControl);
    modifiers.alt = held(key::kLeftAlt, key::kRightAlt);
    return platform::characterForScanCode(key & 127, modifiers);
}

void InputSystem::keyDown(int32_t key) {
    if (keyboard_) keyboard_->press(key);
}

void InputSystem::keyUp(int32_t key) {
    if (keyboard_) keyboard_->release(key);
}

void InputSystem::mouseButtonDown(int32_t button) {
    if (mouse_) mouse_->press(button);
}

void InputSystem::mouseButtonUp(int32_t button) {
    if (mouse_) mouse_->release(button);
}

void InputSystem::setMousePosition(int32_t x, int32_t y) {
    if (!mouse_) return;
    mouse_->setAxis(0, static_cast<float>(x));
    mouse_->setAxis(1, static_cast<float>(y));
}

void InputSystem::addWheel(int32_t delta) {
    if (mouse_) mouse_->addToAxis(2, static_cast<float>(delta));
}

void InputSystem::feedAcquired(const platform::WindowEvent& event) {
    switch (event.kind) {
        case platform::EventKind::KeyDown:
            if (!event.repeat && event.key != 0) keyDown(event.key);
            break;
        case platform::EventKind::KeyUp:
            if (event.key != 0) keyUp(event.key);
            break;
        case platform::EventKind::MouseWheel:
            addWheel(event.wheel);
            break;
        default:
            break;
    }
}

}  // namespace trevok
