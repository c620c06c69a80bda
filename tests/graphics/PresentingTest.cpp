// How a display meets the window: full-screen activation, windowed focus,
// and the refresh of a window whose front buffer was drawn into.
#include "CommandHarness.h"

#include "graphics/GraphicsState.h"
#include "host/RuntimeHost.h"
#include "platform/window/Display.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace trevok::testing {
namespace {

using namespace std::chrono_literals;

// Matches the whole event text exactly, so "suspended" is not found in a longer message that
// merely contains it.
bool heard(const RecordingDebugger& debugger, const std::string& event) {
    for (const std::string& e : debugger.events())
        if (e == event) return true;
    return false;
}

// Polls the condition about once a millisecond. The condition is tried before the deadline is
// looked at, so one that already holds succeeds even with a zero limit, and a slow condition can
// overrun the limit by the length of one call.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Needs a current RuntimeHost with a window, because the event carries that window's ID.
// SDL_PushEvent copies the event into the queue, so the local may go out of scope at once.
void pushFocus(uint8_t which) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = which;
    event.window.windowID = SDL_GetWindowID(RuntimeHost::current()->window().sdlWindow());
    SDL_PushEvent(&event);
}

TEST(Presenting, FullScreenFocusLossSuspendsUntilTheFocusComesBack) {
    RecordingDebugger debugger;
    std::atomic<bool> suspendedSeen{false};
    // The focus has to come back from another thread, since the program's own thread is held
    // inside _fvwait while suspended. If no suspension is seen within five seconds, the helper
    // asks the runtime to end instead of sending a focus event.
    std::thread helper([&] {
        suspendedSeen = waitUntil([&] { return heard(debugger, "suspended"); });
        if (suspendedSeen) pushFocus(SDL_WINDOWEVENT_FOCUS_GAINED);
        else runtimeGetRuntime()->requestEnd();
    });
    runNative(
        [] {
            call("_fgraphics", {320, 240, 0, 0});
            // A failed ASSERT leaves just this lambda, so the code after runNative still runs and
            // joins the helper.
            ASSERT_EQ(RuntimeHost::current()->displayMode(), DisplayMode::FullScreen);
            pushFocus(SDL_WINDOWEVENT_FOCUS_LOST);
            call("_fvwait", {1});  // held here while suspended
        },
        &debugger, "", false);
    // The helper holds references to debugger and suspendedSeen, so it must finish before either
    // is read for the verdict or destroyed.
    helper.join();
    EXPECT_TRUE(suspendedSeen);
    EXPECT_EQ(debugger.events(),
              (std::vector<std::string>{"suspended", "resumed", "info Program has ended"}));
}

// Sends the same event as the full-screen test, so the display mode is what makes the difference.
// The flip gives the runtime a command in which to act on the event before the state is checked.
TEST(Presenting, AWindowLosingFocusSuspendsNothing) {
    auto events = runProgram([] {
        pushFocus(SDL_WINDOWEVENT_FOCUS_LOST);
        call("_fflip", {0});
        EXPECT_FALSE(RuntimeHost::current()->suspended());
    });
    EXPECT_EQ(events, (std::vector<std::string>{"info Program has ended"}));
}

TEST(Presenting, AWindowShowsDrawingIntoItsFrontBufferWithoutAFlip) {
    auto events = runProgram([] {
        call("_fwritepixel", {7, 8, 0x00FFFF, 0});
        EXPECT_EQ(shownAt(7, 8), 0u);
        // The refresh timer notices the change and the window repaints.
        EXPECT_TRUE(waitUntil([&] {
            // Waiting through the program's own _fdelay, and not just through waitUntil's sleep,
            // gives the runtime turns in which to repaint.
            call("_fdelay", {10});
            return shownAt(7, 8) == 0x00FFFFu;
        }));
    });
    EXPECT_EQ(events, (std::vector<std::string>{"info Program has ended"}));
}

}  // namespace
}  // namespace trevok::testing

namespace trevok::testing {
namespace {

// The environment's display preferences, as the person running a program
// gives them: anything but empty or "0" asks for a window; a refresh rate is
// taken only within what a screen can have.
TEST(Presenting, DisplayPreferencesReadTheEnvironment) {
    // A null string stands for an unset variable, which is a different case from an empty one. An
    // expected refreshRate of 0 means that no rate was taken.
    struct Case {
        const char* windowed;
        const char* rate;
        bool inWindow;
        int32_t refreshRate;
    };
    // The two variables are judged apart: "1" with "501" still asks for a window although the rate
    // is dropped to 0. The rates "10" and "501" fall outside the accepted range, and "abc" is no
    // number.
    const Case cases[] = {
        {nullptr, nullptr, false, 0}, {"1", "60", true, 60},   {"0", "144", false, 144},
        {"", "10", false, 0},         {"yes", "abc", true, 0}, {"1", "501", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.windowed ? c.windowed : "(unset)") + " / " +
                     (c.rate ? c.rate : "(unset)"));
        // The final 1 lets setenv overwrite what the previous case left behind, and unsetenv
        // clears it for the null cases.
        c.windowed ? setenv("TREVOK_WINDOWED", c.windowed, 1) : unsetenv("TREVOK_WINDOWED");
        c.rate ? setenv("TREVOK_REFRESH_RATE", c.rate, 1) : unsetenv("TREVOK_REFRESH_RATE");
        const auto preferences = platform::displayPreferences();
        EXPECT_EQ(preferences.fullScreenInWindow, c.inWindow);
        EXPECT_EQ(preferences.refreshRate, c.refreshRate);
    }
    // The environment belongs to the whole process, so leftover values would reach tests that run
    // later.
    unsetenv("TREVOK_WINDOWED");
    unsetenv("TREVOK_REFRESH_RATE");
}

}  // namespace
}  // namespace trevok::testing
