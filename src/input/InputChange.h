// One change of input state as the program can observe it, in the terms the
// devices are fed in. A recorded run captures these instead of feeding the
// devices at once; a replayed run feeds the devices only from them.
#pragma once

#include <cstdint>

namespace trevok {

struct InputChange {
    enum class Kind {
        KeyDown,      // a: key number
        KeyUp,        // a: key number
        MouseMove,    // a, b: position in graphics coordinates
        MouseMotion,  // a, b: relative motion of the acquired mouse (never stored)
        MouseDown,    // a: button
        MouseUp,      // a: button
        MouseWheel,   // a: wheel delta
        JoyAxis,      // a: port, b: axis 0..2, c: raw value 0..65535
        JoyDown,      // a: port, b: button
        JoyUp,        // a: port, b: button
    };
    Kind kind = Kind::KeyDown;
    int32_t a = 0, b = 0, c = 0;
    bool operator==(const InputChange&) const = default;
};

// Where the devices' input comes from during a run.
enum class InputFeed {
    Live,      // straight from the window and the devices
    Captured,  // from them, but through the run director, which applies it at fixed points
    Scripted,  // only from the run director; the real devices are not read
};

}  // namespace trevok
