/*
 * Answers the program's keyboard, mouse and joystick commands from the run's InputSystem, and
 * opens and closes that system. A command looks up its device, and shared helpers ask the question
 * or give 0 when the device is missing. The device queries update first, so no separate refresh is
 * needed. Hit counts and queued presses are separate records: reading a key with GetKey leaves the
 * count for KeyHit alone.
 */
#include "input/InputCommands.h"

#include "input/InputSystem.h"
#include "runtime/Errors.h"
#include "runtime/Run.h"

#include <cmath>
#include <vector>

namespace trevok {

namespace {
InputSystem* inputSystem() { return runPart<InputSystem>(); }

Joystick* joystickAt(int32_t port) {
    InputSystem* system = inputSystem();
    return system ? system->joystick(port) : nullptr;
}

// Single-precision 1/120: one wheel notch.
constexpr float kWheelNotch = 0.008333334f;
constexpr float kDirectionThreshold = 0.33333334f;

int32_t direction(float value) {
    // Both bounds are exclusive, which leaves a dead zone in the middle: 0.3 gives 0, 0.5 gives 1
    // and -0.5 gives -1. NaN fails every comparison, so it is tested by itself and counts as -1.
    if (std::isnan(value) || value < -kDirectionThreshold) return -1;
    return value > kDirectionThreshold ? 1 : 0;
}

// Waits for the next press the device reports that `accept` turns into a
// non-zero answer; presses it rejects are consumed.
template <typename Accept>
int32_t waitForPress(InputDevice& device, Accept accept) {
    RunHost* host = runHost();
    for (;;) {
        // raiseSilent must not return here, as the rest of the loop uses host. The host is asked
        // before the queue is read, so no press is handed out once idle answers false.
        if (!host || !host->idle()) raiseSilent();
        // A press queued before the call is taken at once. 0 stands for an empty queue, so a press
        // of button 0 cannot end the wait.
        if (int32_t press = device.nextPress()) {
            if (int32_t answer = accept(press)) return answer;
        }
        // A rejected press costs this pause too: two rejected keys put off the answer to a third
        // by 40 ms. The result can be dropped because idle is asked again on the next turn.
        host->delay(20);
    }
}

int32_t samePress(int32_t press) { return press; }

InputDevice* keyboard() {
    InputSystem* system = inputSystem();
    return system ? system->keyboard() : nullptr;
}

InputDevice* mouse() {
    InputSystem* system = inputSystem();
    return system ? system->mouse() : nullptr;
}

// The queries every device answers, with the "none" result for a missing one.
int32_t downOn(InputDevice* device, int32_t button) {
    return device && device->isDown(button) ? 1 : 0;
}
int32_t hitsOn(InputDevice* device, int32_t button) {
    return device ? device->takeHits(button) : 0;
}
int32_t nextPressOn(InputDevice* device) { return device ? device->nextPress() : 0; }
int32_t waitOn(InputDevice* device) { return device ? waitForPress(*device, samePress) : 0; }
float axisOn(InputDevice* device, int32_t index) { return device ? device->axis(index) : 0.0f; }
int32_t directionOn(InputDevice* device, int32_t index) {
    return device ? direction(device->axis(index)) : 0;
}
void flushOn(InputDevice* device) {
    if (device) device->flush();
}

// Speed commands: the change since the previous reading of the same kind.
int32_t change(int32_t now, int32_t& last) {
    // With last at 100 and now at 130 the speed is 30; asking again without movement gives 0,
    // since last has become 130.
    int32_t speed = now - last;
    last = now;
    return speed;
}
}  // namespace

namespace cmd {

int32_t KeyDown(int32_t key) { return downOn(keyboard(), key); }

int32_t KeyHit(int32_t key) { return hitsOn(keyboard(), key); }

int32_t GetKey() {
    InputSystem* system = inputSystem();
    // keyboard() is used unchecked because input_create closes a system that has none. The press
    // is used up even if toAscii finds no character for it.
    return system ? system->toAscii(system->keyboard()->nextPress()) : 0;
}

int32_t WaitKey() {
    InputSystem* system = inputSystem();
    if (!system) return 0;
    // Keys for which toAscii gives 0 are rejected, so the wait goes on until a key yields a
    // character.
    return waitForPress(*system->keyboard(),
                        [system](int32_t key) { return system->toAscii(key); });
}

void FlushKeys() { flushOn(keyboard()); }

int32_t MouseDown(int32_t button) { return downOn(mouse(), button); }

int32_t MouseHit(int32_t button) { return hitsOn(mouse(), button); }

int32_t GetMouse() { return nextPressOn(mouse()); }

// Also registered as MouseWait.
int32_t WaitMouse() { return waitOn(mouse()); }

int32_t MouseX() { return wholeAxisValue(axisOn(mouse(), 0)); }

int32_t MouseY() { return wholeAxisValue(axisOn(mouse(), 1)); }

// The wheel axis is a running total of raw deltas, and the fraction is dropped toward zero: 360
// gives 3 and 180 gives 1.
int32_t MouseZ() { return wholeAxisValue(axisOn(mouse(), 2) * kWheelNotch); }

int32_t MouseXSpeed() {
    InputSystem* system = inputSystem();
    return system ? change(MouseX(), system->speedFrom.x) : 0;
}

int32_t MouseYSpeed() {
    InputSystem* system = inputSystem();
    return system ? change(MouseY(), system->speedFrom.y) : 0;
}

int32_t MouseZSpeed() {
    InputSystem* system = inputSystem();
    return system ? change(MouseZ(), system->speedFrom.z) : 0;
}

void FlushMouse() { flushOn(mouse()); }

void MoveMouse(int32_t x, int32_t y) {
    InputSystem* system = inputSystem();
    if (!system) return;
    // The target becomes the previous reading, so the jump made here does not show up as speed:
    // after a move to 320, an unmoved mouse gives MouseXSpeed 0.
    system->speedFrom.x = x;
    system->speedFrom.y = y;
    system->moveMouse(x, y);
}

int32_t JoyType(int32_t port) {
    Joystick* joystick = joystickAt(port);
    return joystick ? joystick->type() : 0;
}

int32_t JoyDown(int32_t button, int32_t port) { return downOn(joystickAt(port), button); }

int32_t JoyHit(int32_t button, int32_t port) { return hitsOn(joystickAt(port), button); }

int32_t GetJoy(int32_t port) { return nextPressOn(joystickAt(port)); }

// Also registered as JoyWait.
int32_t WaitJoy(int32_t port) { return waitOn(joystickAt(port)); }

float JoyX(int32_t port) { return axisOn(joystickAt(port), 0); }

float JoyY(int32_t port) { return axisOn(joystickAt(port), 1); }

float JoyZ(int32_t port) { return axisOn(joystickAt(port), 2); }

int32_t JoyXDir(int32_t port) { return directionOn(joystickAt(port), 0); }

int32_t JoyYDir(int32_t port) { return directionOn(joystickAt(port), 1); }

int32_t JoyZDir(int32_t port) { return directionOn(joystickAt(port), 2); }

void FlushJoy() {
    InputSystem* system = inputSystem();
    for (int32_t port = 0; system && port < system->joystickCount(); ++port)
        system->joystick(port)->flush();
}

}  // namespace cmd

void input_register(RegisterSymbolFn reg) {
    reg("%KeyDown%key", handler<&cmd::KeyDown>());
    reg("%KeyHit%key", handler<&cmd::KeyHit>());
    reg("%GetKey", handler<&cmd::GetKey>());
    reg("%WaitKey", handler<&cmd::WaitKey>());
    reg("FlushKeys", handler<&cmd::FlushKeys>());
    reg("%MouseDown%button", handler<&cmd::MouseDown>());
    reg("%MouseHit%button", handler<&cmd::MouseHit>());
    reg("%GetMouse", handler<&cmd::GetMouse>());
    reg("%WaitMouse", handler<&cmd::WaitMouse>());
    reg("%MouseWait", handler<&cmd::WaitMouse>());
    reg("%MouseX", handler<&cmd::MouseX>());
    reg("%MouseY", handler<&cmd::MouseY>());
    reg("%MouseZ", handler<&cmd::MouseZ>());
    reg("%MouseXSpeed", handler<&cmd::MouseXSpeed>());
    reg("%MouseYSpeed", handler<&cmd::MouseYSpeed>());
    reg("%MouseZSpeed", handler<&cmd::MouseZSpeed>());
    reg("FlushMouse", handler<&cmd::FlushMouse>());
    reg("MoveMouse%x%y", handler<&cmd::MoveMouse>());
    // With port=0 as the default, a joystick command called without a port asks the first
    // joystick.
    reg("%JoyType%port=0", handler<&cmd::JoyType>());
    reg("%JoyDown%button%port=0", handler<&cmd::JoyDown>());
    reg("%JoyHit%button%port=0", handler<&cmd::JoyHit>());
    reg("%GetJoy%port=0", handler<&cmd::GetJoy>());
    reg("%WaitJoy%port=0", handler<&cmd::WaitJoy>());
    reg("%JoyWait%port=0", handler<&cmd::WaitJoy>());
    reg("#JoyX%port=0", handler<&cmd::JoyX>());
    reg("#JoyY%port=0", handler<&cmd::JoyY>());
    reg("#JoyZ%port=0", handler<&cmd::JoyZ>());
    reg("%JoyXDir%port=0", handler<&cmd::JoyXDir>());
    reg("%JoyYDir%port=0", handler<&cmd::JoyYDir>());
    reg("%JoyZDir%port=0", handler<&cmd::JoyZDir>());
    reg("FlushJoy", handler<&cmd::FlushJoy>());
}

bool input_create() {
    Run* run = Run::current();
    if (!run || !run->host()) return false;
    RunHost& host = *run->host();
    // These closures hold the host by reference, so the input system must be closed before the
    // host goes.
    InputLinks links{
        .pump = [&host] { return host.idle(); },
        .graphicsSize = [&host] { return host.graphicsSize(); },
        .placePointer = [&host](int32_t x, int32_t y) { host.moveMouse(x, y); },
    };
    auto report = [&host](const char* text) { host.reportEnd(text); };
    InputSystem* system = run->open(InputSystem::create(host.window(), std::move(links), report));
    if (!system) return false;
    // InputSystem::create still returns a system when the keyboard or mouse failed to open. Such a
    // system is closed before subsystemOpened is called, so the host sees no opening that lacks
    // its closing.
    if (!system->keyboard() || !system->mouse()) {
        run->close<InputSystem>();
        return false;
    }
    run->host()->subsystemOpened();
    return true;
}

bool input_close() {
    Run* run = Run::current();
    // Nothing open counts as success, so closing after a failed input_create does nothing.
    if (!run || !run->find<InputSystem>()) return true;
    // The host is told first, while the input system can still be found in the run.
    run->host()->subsystemClosing();
    run->close<InputSystem>();
    return true;
}

CommandModule inputModule() {
    return plainModule("input", input_register, input_create, input_close);
}

}  // namespace trevok
