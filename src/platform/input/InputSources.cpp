/*
 * Wraps SDL so that the input system can read keyboard, mouse and joysticks without touching SDL
 * itself. InputBackend starts the subsystems, which has to happen before a source delivers
 * anything. The keyboard takes buffered events off SDL's queue, while mouse and joystick are
 * sampled as they stand at the moment of the call. The sources pump or update SDL themselves, so
 * no separate event loop is needed for a reading. Keys leave as the numbers of KeyMap, axes as
 * 0..65535 and the wheel in steps of 120.
 */
#include "platform/input/InputSources.h"

#include "platform/input/KeyMap.h"
#include "platform/window/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace trevok::platform {

namespace {
constexpr uint32_t kJoystickSubsystems = SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;

// SDL reports axes as -32768..32767; the input system expects 0..65535.
int32_t unsignedAxis(Sint16 value) { return static_cast<int32_t>(value) + 32768; }
}  // namespace

// ---- backend ---------------------------------------------------------------

InputBackend::InputBackend() { events_ = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0; }

// Needs the event subsystem first, and does nothing once started. After a failure joysticks_ stays
// false, so a later call tries again.
void InputBackend::startJoysticks() {
    if (events_ && !joysticks_) joysticks_ = SDL_InitSubSystem(kJoystickSubsystems) == 0;
}

// SDL counts the starts of a subsystem, so each quit here must match one successful start; the
// flags keep a failed start from being undone.
InputBackend::~InputBackend() {
    if (joysticks_) SDL_QuitSubSystem(kJoystickSubsystems);
    if (events_) SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// ---- keyboard --------------------------------------------------------------

std::unique_ptr<KeyboardSource> KeyboardSource::open(AppWindow& window) {
    // The window is only checked, not kept: SDL has one event queue for the whole process.
    if (!window.sdlWindow()) return nullptr;
    return std::unique_ptr<KeyboardSource>(new KeyboardSource());
}

// The window owns the keyboard whenever it is in front; there is nothing to
// claim beyond that.
bool KeyboardSource::acquire() { return true; }

void KeyboardSource::unacquire() {}

// Takes events one at a time until the span is full or no key event is left. What does not fit
// stays queued for the next call.
int32_t KeyboardSource::fetch(std::span<KeyEvent> events) {
    SDL_PumpEvents();
    int32_t count = 0;
    SDL_Event sdlEvent;
    while (count < static_cast<int32_t>(events.size())) {
        // The range covers just key down and key up, so other events stay in the queue for whoever
        // handles them.
        int taken = SDL_PeepEvents(&sdlEvent, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYUP);
        // Events already taken are gone from the queue, so an error after the first one still
        // answers the count; -1 is for an error with nothing taken.
        if (taken < 0) return count > 0 ? count : -1;
        if (taken == 0) break;
        // The repeat has been removed from the queue but uses no slot in the span.
        if (sdlEvent.key.repeat) continue;
        events[count++] = KeyEvent{keyNumberFromScancode(sdlEvent.key.keysym.scancode),
                                   sdlEvent.type == SDL_KEYDOWN};
    }
    return count;
}

// ---- mouse -----------------------------------------------------------------

std::unique_ptr<MouseSource> MouseSource::open(AppWindow& window) {
    if (!window.sdlWindow()) return nullptr;
    return std::unique_ptr<MouseSource>(new MouseSource());
}

bool MouseSource::acquire() {
    // Relative mode is not offered by every video driver; the relative state
    // is tracked either way, so acquiring does not depend on it.
    SDL_SetRelativeMouseMode(SDL_TRUE);
    SDL_GetRelativeMouseState(nullptr, nullptr);  // start measuring from here
    return true;
}

void MouseSource::unacquire() { SDL_SetRelativeMouseMode(SDL_FALSE); }

bool MouseSource::read(MouseReading& reading) {
    SDL_PumpEvents();
    int dx = 0, dy = 0;
    // SDL resets the relative motion with this call, so a second reader would take motion away
    // from this one.
    uint32_t buttons = SDL_GetRelativeMouseState(&dx, &dy);
    reading.dx = dx;
    reading.dy = dy;
    reading.buttons = {(buttons & SDL_BUTTON_LMASK) != 0, (buttons & SDL_BUTTON_RMASK) != 0,
                       (buttons & SDL_BUTTON_MMASK) != 0, (buttons & SDL_BUTTON_X1MASK) != 0};
    // The wheel has no state to ask for, so its waiting events are removed and added up.
    reading.wheel = 0;
    SDL_Event sdlEvent;
    while (SDL_PeepEvents(&sdlEvent, 1, SDL_GETEVENT, SDL_MOUSEWHEEL, SDL_MOUSEWHEEL) == 1) {
        int32_t notches = sdlEvent.wheel.y;
        // A flipped device reports the opposite sign: y = -2 becomes 2 notches, and so 240.
        if (sdlEvent.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        reading.wheel += notches * 120;
    }
    return true;
}

// ---- joysticks -------------------------------------------------------------

std::vector<std::unique_ptr<JoystickSource>> JoystickSource::enumerate() {
    std::vector<std::unique_ptr<JoystickSource>> found;
    if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return found;
    int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        if (!joystick) continue;
        bool gamepad = SDL_IsGameController(index) == SDL_TRUE;
        found.push_back(std::unique_ptr<JoystickSource>(new JoystickSource(joystick, gamepad)));
    }
    return found;
}

JoystickSource::JoystickSource(SDL_Joystick* joystick, bool gamepad)
    : joystick_(joystick), gamepad_(gamepad) {}

JoystickSource::~JoystickSource() {
    if (joystick_) SDL_JoystickClose(joystick_);
}

bool JoystickSource::poll() {
    if (!joystick_) return false;
    // Refreshes the state that read() looks at; read() does not update it itself.
    SDL_JoystickUpdate();
    return SDL_JoystickGetAttached(joystick_) == SDL_TRUE;
}

bool JoystickSource::acquire() {
    if (joystick_ && SDL_JoystickGetAttached(joystick_)) return true;
    // The closed-over handle is what identifies the device, so without one there is nothing to
    // look for.
    if (!joystick_) return false;
    // Plugged in again: the same device comes back under a new index.
    SDL_JoystickGUID wanted = SDL_JoystickGetGUID(joystick_);
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
        SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(index);
        // The GUID describes a kind of device rather than a single unit, so with two identical
        // joysticks the first that opens is taken.
        if (std::memcmp(&guid, &wanted, sizeof guid) != 0) continue;
        if (SDL_Joystick* reopened = SDL_JoystickOpen(index)) {
            // The old handle is closed only after the new one is open, so a failed attempt leaves
            // joystick_ usable for the next try.
            SDL_JoystickClose(joystick_);
            joystick_ = reopened;
            return true;
        }
    }
    return false;
}

bool JoystickSource::read(JoystickReading& reading) {
    if (!joystick_ || !SDL_JoystickGetAttached(joystick_)) return false;
    int axes = SDL_JoystickNumAxes(joystick_);
    for (int i = 0; i < 3; ++i) {
        // An axis the device lacks reads as centred. For real axes -32768 becomes 0, 0 becomes
        // 32768 and 32767 becomes 65535.
        reading.axes[i] = i < axes ? unsignedAxis(SDL_JoystickGetAxis(joystick_, i)) : 32768;
    }
    int buttons =
        std::min(SDL_JoystickNumButtons(joystick_), static_cast<int>(reading.buttons.size()));
    // Clears buttons beyond the device's own count, which would otherwise keep values from an
    // earlier reading.
    reading.buttons.fill(false);
    for (int i = 0; i < buttons; ++i) reading.buttons[i] = SDL_JoystickGetButton(joystick_, i) != 0;
    return true;
}

// ---- window and pointer ----------------------------------------------------

void setPointerHidden(bool hidden) { SDL_ShowCursor(hidden ? SDL_DISABLE : SDL_ENABLE); }

}  // namespace trevok::platform
