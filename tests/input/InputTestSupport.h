// Running input commands the way compiled code calls them, with real SDL
// events pushed onto the window's queue.
#pragma once

#include "host/RuntimeHost.h"
#include "support/CallCommand.h"
#include "support/Recorder.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace trevok::testing {

inline void pushKey(SDL_Scancode scancode, bool down, bool repeat = false) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = scancode;
    SDL_PushEvent(&event);
}

inline void tapKey(SDL_Scancode scancode) {
    pushKey(scancode, true);
    pushKey(scancode, false);
}

inline void pushMouseMotion(int32_t x, int32_t y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    SDL_PushEvent(&event);
}

inline void pushMouseButton(uint8_t button, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&event);
}

inline void pushWheel(int32_t notches) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = notches;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&event);
}

// Runs `body` as a program (with the graphics module's initial window, so
// mouse events reach the devices).
inline void runProgram(const std::function<void(RuntimeHost&)>& body) {
    RecordingDebugger recorder;
    bool ran = false;
    runNative(
        [&] {
            RuntimeHost& host = *RuntimeHost::current();
            ASSERT_NE(host.graphics(), nullptr);
            ran = true;
            body(host);
        },
        &recorder);
    EXPECT_TRUE(ran) << (recorder.events().empty() ? "" : recorder.events().front());
}

}  // namespace trevok::testing
