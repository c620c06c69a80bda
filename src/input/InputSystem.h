// Keyboard, mouse and joysticks, fed by the host's window events in windowed
// modes and acquired directly in full screen.
#pragma once

#include <cstdint>

namespace trevok {

class InputSystem {
public:
    virtual ~InputSystem() = default;

    virtual void keyDown(int32_t key) { (void)key; }
    virtual void keyUp(int32_t key) { (void)key; }
    virtual void mouseButtonDown(int32_t button) { (void)button; }
    virtual void mouseButtonUp(int32_t button) { (void)button; }
    virtual void setMousePosition(int32_t x, int32_t y) { (void)x, (void)y; }
    virtual void addWheel(int32_t delta) { (void)delta; }
    virtual void acquireInput() {}
    virtual void releaseInput() {}
};

}  // namespace trevok
