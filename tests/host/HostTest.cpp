/*
 * Runs small native programs under the runtime host and checks the window, requests from other
 * threads, the close prompt, mouse input and the clock. Most tests hand a lambda to runNative as
 * the program, which calls commands by name, while a recording debugger collects the events that
 * are compared afterwards. Helper threads wait for such an event or an atomic flag before they
 * send a request, so the order does not depend on timing. A program the runtime ends never reaches
 * the statement after the command, and flags set there reveal whether it did.
 */
#include "host/RuntimeHost.h"
#include "platform/os/Clock.h"
#include "runtime/Run.h"
#include "support/CallCommand.h"
#include "support/ClockSwap.h"
#include "support/RecordedBoxes.h"
#include "support/Recorder.h"
#include "support/ScratchDirectory.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace trevok {
namespace {

using namespace std::chrono_literals;
using testing::call;
using testing::RecordingDebugger;
using testing::runNative;
using testing::str;
using Events = std::vector<std::string>;

class Host : public ::testing::Test {
protected:
    // Message boxes are recorded here and answered from a queue, so no test waits for a person to
    // press a button.
    testing::RecordedBoxes boxes_;
};

// The condition is polled on the calling thread about once a millisecond, so whatever it reads
// from another thread must be safe to share, such as an atomic. It is tested before the first
// sleep, and false means the limit passed. The time comes from steady_clock, which swapping the
// runtime's clock does not affect.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

bool heard(const RecordingDebugger& debugger, const std::string& event) {
    for (const std::string& e : debugger.events())
        if (e == event) return true;
    return false;
}

// ---- the window ------------------------------------------------------------

TEST_F(Host, WindowIsHiddenWithItsInitialTitleUntilADisplayOpensAndOneRunAtATime) {
    auto run = Run::begin({});
    ASSERT_NE(run, nullptr);
    auto host = RuntimeHost::create(*run, "", nullptr, 0);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->window().title(), "Trevok Runtime Window");
    EXPECT_FALSE(host->window().visible());
    // Only one run may exist at a time, so a second begin gives null while the first is alive.
    EXPECT_EQ(Run::begin({}), nullptr);
    // The run takes ownership of the host, so resetting the run below releases both, and the next
    // begin succeeds.
    run->attachHost(std::move(host));
    run.reset();
    EXPECT_NE(Run::begin({}), nullptr);
}

TEST_F(Host, WindowShowsTheDefaultDisplayAndAppTitleRenamesIt) {
    RecordingDebugger debugger;
    runNative(
        [] {
            platform::AppWindow& window = RuntimeHost::current()->window();
            EXPECT_EQ(window.title(), "Trevok Runtime Window");
            // The graphics module opened its 400 x 300 window at creation.
            EXPECT_TRUE(window.visible());
            call("_fapptitle", {str("My Game"), str("")});
            EXPECT_EQ(RuntimeHost::current()->window().title(), "My Game");
        },
        &debugger);
    EXPECT_EQ(debugger.events(), Events{"info Program has ended"});
}

TEST_F(Host, AWindowThatCannotBeMadeIsAStartupErrorAndLeavesNoHostBehind) {
    const char* saved = std::getenv("SDL_VIDEODRIVER");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv changes
    // the variable.
    std::string driver = saved ? saved : "";
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    RecordingDebugger failing;
    bool ran = false;
    runNative([&] { ran = true; }, &failing);
    // The variable is restored before any assertion, since a fatal one returns early and would
    // leave later tests with an unusable video driver.
    if (saved) setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
    else unsetenv("SDL_VIDEODRIVER");
    EXPECT_FALSE(ran);
    ASSERT_EQ(failing.events().size(), 1u);
    // A search from the end limited to position 0 is a test for the prefix; the text after it
    // varies with the error.
    EXPECT_EQ(failing.events()[0].rfind("info Startup Error: ", 0), 0u) << failing.events()[0];

    RecordingDebugger next;
    // A normal second run shows that the failed start left no run or host in the way.
    runNative([] {}, &next);
    EXPECT_EQ(next.events(), Events{"info Program has ended"});
}

// ---- requests from another thread ------------------------------------------

TEST_F(Host, StopHoldsTheProgramUntilResumedFromAnotherThread) {
    RecordingDebugger debugger;
    std::atomic<bool> resumeSent{false};
    bool resumedBeforeContinuing = false;
    std::thread helper([&] {
        if (waitUntil([&] { return heard(debugger, "suspended"); })) {
            std::this_thread::sleep_for(50ms);  // Stop must still be waiting here
            // Set before the request is sent. The other way round, the program could continue and
            // read the flag while it is still false.
            resumeSent = true;
            runtimeGetRuntime()->requestResume();
        } else {
            // If the suspension never shows up, ending the program lets runNative return, and the
            // test fails instead of hanging.
            runtimeGetRuntime()->requestEnd();
        }
    });
    runNative(
        [&] {
            call("_fstop");
            resumedBeforeContinuing = resumeSent.load();
        },
        &debugger);
    helper.join();
    EXPECT_TRUE(resumedBeforeContinuing);
    EXPECT_EQ(debugger.events(), (Events{"suspended", "resumed", "info Program has ended"}));
}

TEST_F(Host, RequestStopSuspendsAtTheNextIdle) {
    RecordingDebugger debugger;
    std::atomic<bool> programStarted{false}, stopPosted{false};
    std::thread helper([&] {
        // Without a started program there is nothing to stop. The program's own wait is limited
        // too, so returning early blocks nobody.
        if (!waitUntil([&] { return programStarted.load(); })) return;
        runtimeGetRuntime()->requestStop();
        stopPosted = true;
        if (waitUntil([&] { return heard(debugger, "suspended"); }))
            runtimeGetRuntime()->requestResume();
        else runtimeGetRuntime()->requestEnd();  // never leave the program blocked
    });
    runNative(
        [&] {
            programStarted = true;
            // The stop must be posted before idle is called; otherwise idle could return at once
            // and the program would finish without being suspended.
            waitUntil([&] { return stopPosted.load(); });
            EXPECT_TRUE(RuntimeHost::current()->idle());  // blocks while suspended
        },
        &debugger);
    helper.join();
    EXPECT_EQ(debugger.events(), (Events{"suspended", "resumed", "info Program has ended"}));
}

TEST_F(Host, RequestEndReleasesABlockedIdleAndDetachesTheDebugger) {
    RecordingDebugger debugger;
    bool continued = false;
    std::thread helper([&] {
        // Waits until the program is held inside the stop command, so the request has to release a
        // blocked idle and not merely be noticed by the next one.
        waitUntil([&] { return heard(debugger, "suspended"); });
        runtimeGetRuntime()->requestEnd();
    });
    runNative(
        [&] {
            call("_fstop");
            continued = true;
        },
        &debugger);
    helper.join();
    EXPECT_FALSE(continued);
    // Neither "resumed" nor the closing message follows, because the debugger is detached as soon
    // as the end is requested.
    EXPECT_EQ(debugger.events(), Events{"suspended"});
}

TEST_F(Host, RequestsWithoutAProgramDoNothing) {
    Runtime* runtime = runtimeGetRuntime();
    runtime->requestStop();
    runtime->requestEnd();
    RecordingDebugger debugger;
    // The requests above must not be remembered: a program started later still finds idle
    // returning true.
    runNative([] { EXPECT_TRUE(RuntimeHost::current()->idle()); }, &debugger);
    EXPECT_EQ(debugger.events(), Events{"info Program has ended"});
}

// ---- the close prompt -------------------------------------------------------

void pushCloseEvent() {
    // The event is zeroed and carries the id of the host's window, which ties the close to that
    // window. The ASSERT macro needs a function returning void, which is why this helper reports
    // no result to its caller.
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    event.window.windowID = SDL_GetWindowID(RuntimeHost::current()->window().sdlWindow());
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

TEST_F(Host, ClosePromptCancelKeepsTheProgramAndOkEndsIt) {
    RecordingDebugger debugger;
    runNative(
        [this] {
            call("_fapptitle", {str("Game"), str("Really quit?")});
            // The answers are used in order: the first close is cancelled and idle stays true, the
            // second is confirmed and idle turns false.
            boxes_.answer({platform::BoxAnswer::Cancel, platform::BoxAnswer::Ok});
            pushCloseEvent();
            EXPECT_TRUE(RuntimeHost::current()->idle());
            pushCloseEvent();
            EXPECT_FALSE(RuntimeHost::current()->idle());
            EXPECT_FALSE(RuntimeHost::current()->idle());  // not running is final
        },
        &debugger);
    auto boxes = boxes_.boxes();
    // Two boxes for three calls of idle: the final call opens no further prompt.
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) {
        EXPECT_EQ(box.caption, "Game");
        EXPECT_EQ(box.text, "Really quit?");
        EXPECT_EQ(box.buttons, platform::BoxButtons::OkCancel);
    }
    EXPECT_TRUE(debugger.events().empty());  // detached by the close
}

// What a module run headless in a process of its own (TREVOK_MESSAGEBOX=record)
// answers and leaves for the test that started it.
TEST(HeadlessMessageBoxes, AnswerFromTheScriptAndLogEveryBoxOnOneLine) {
    testing::ScratchDirectory work("trevok-boxes");
    std::string log = (work.path() / "boxes").string();
    setenv("TREVOK_MESSAGEBOX", "record", 1);
    setenv("TREVOK_MESSAGEBOX_LOG", log.c_str(), 1);
    // One answer is used per box, in order. The second box offers only OK and still uses up the
    // "ok", so the third gets "cancel", and the fourth repeats it because the list has run out.
    setenv("TREVOK_MESSAGEBOX_ANSWER", "cancel,ok,cancel", 1);
    using platform::BoxAnswer;
    using platform::BoxButtons;
    auto show = [](const char* text, BoxButtons buttons) {
        return platform::showMessageBox("Quit", text, buttons, platform::BoxIcon::None);
    };
    EXPECT_EQ(show("first", BoxButtons::OkCancel), BoxAnswer::Cancel);
    EXPECT_EQ(show("only ok", BoxButtons::Ok), BoxAnswer::Ok)
        << "takes its answer but has no cancel";
    EXPECT_EQ(show("third", BoxButtons::OkCancel), BoxAnswer::Cancel);
    // Newline, tab and backslash are escaped in the log, so a box stays on one line and the raw
    // tab still separates caption from text.
    EXPECT_EQ(show("two\nlines\tand\\", BoxButtons::OkCancel), BoxAnswer::Cancel)
        << "the last answer repeats";
    setenv("TREVOK_MESSAGEBOX_ANSWER", "ok", 1);
    // Changing the variable starts the new list from its first answer, although the old one was
    // already used up.
    EXPECT_EQ(show("new script", BoxButtons::OkCancel), BoxAnswer::Ok);
    unsetenv("TREVOK_MESSAGEBOX_ANSWER");
    unsetenv("TREVOK_MESSAGEBOX_LOG");

    std::ifstream file(log);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(
        text.str(),
        "Quit\tfirst\nQuit\tonly ok\nQuit\tthird\nQuit\ttwo\\nlines\\tand\\\\\nQuit\tnew script\n");
}

TEST_F(Host, CloseWithoutAPromptEndsAtTheNextIdleAndLaterErrorsShowNothing) {
    RecordingDebugger debugger;
    bool continued = false;
    runNative(
        [&] {
            pushCloseEvent();
            // Even a delay of 0 gives the host a chance to handle the close. No prompt text was
            // set, so the program ends here without a box.
            call("_fdelay", {0});
            continued = true;
        },
        &debugger);
    EXPECT_FALSE(continued);
    EXPECT_TRUE(boxes_.boxes().empty());

    runNative(
        [&] {
            pushCloseEvent();
            EXPECT_FALSE(RuntimeHost::current()->idle());
            // The program may keep running after idle has returned false, but an error it raises
            // then must not reach the debugger. The same debugger served both runs, so the empty
            // list below covers both.
            call("_fruntimeerror", {str("after close")});
        },
        &debugger);
    EXPECT_TRUE(debugger.events().empty());
}

// Statement hooks pump the window only now and then, but a program that does
// nothing else still ends once its window is closed.
TEST_F(Host, LoopOfStatementsEndsAfterTheWindowIsClosed) {
    RecordingDebugger debugger;
    // Starts as true and is cleared only when the loop runs out of time. If the runtime ends the
    // program inside a hook, the line that clears it is never reached.
    bool ended = true;
    runNative(
        [&] {
            call("__trDebugStmt", {1, 1});
            pushCloseEvent();
            // A limit on real time, so a close that is never noticed fails the test after ten
            // seconds instead of looping forever.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (std::chrono::steady_clock::now() < giveUp) call("__trDebugStmt", {1, 2});
            ended = false;
        },
        &debugger);
    EXPECT_TRUE(ended);
}

// ---- input events in a window ----------------------------------------------

void pushMouseMotion(int32_t x, int32_t y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = SDL_GetWindowID(RuntimeHost::current()->window().sdlWindow());
    event.motion.x = x;
    event.motion.y = y;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

TEST_F(Host, AStretchedWindowScalesMousePositionsToTheGraphicsAndClamps) {
    RecordingDebugger debugger;
    runNative(
        [] {
            // The display becomes 200 x 100 while the client area stays 400 x 300, so the two axes
            // scale by different factors, 1/2 and 1/3, and a mix-up between them would show.
            call("_fgraphics", {200, 100, 0, 3});  // a scaled window
            RuntimeHost& host = *RuntimeHost::current();
            ASSERT_EQ(host.displayMode(), DisplayMode::ScaledWindow);
            int32_t clientWidth = 0, clientHeight = 0;
            host.window().clientSize(clientWidth, clientHeight);
            // The window keeps the size of the 400 x 300 display it had.
            ASSERT_EQ(clientWidth, 400);
            ASSERT_EQ(clientHeight, 300);

            // Window position 200,299 becomes 200 * 200 / 400 = 100 and 299 * 100 / 300 = 99,
            // rounded down, so the last window row maps to the last graphics row.
            pushMouseMotion(clientWidth / 2, clientHeight - 1);
            ASSERT_TRUE(host.idle());
            EXPECT_EQ(static_cast<int32_t>(call("_fmousex")), clientWidth / 2 * 200 / clientWidth);
            EXPECT_EQ(static_cast<int32_t>(call("_fmousey")),
                      (clientHeight - 1) * 100 / clientHeight);

            // Positions outside the client area are clamped: -30 gives column 0, and 900 gives 99,
            // the last row, not 100.
            pushMouseMotion(-30, clientHeight * 3);
            ASSERT_TRUE(host.idle());
            EXPECT_EQ(call("_fmousex"), 0u);
            EXPECT_EQ(call("_fmousey"), 99u);
        },
        &debugger);
    EXPECT_EQ(debugger.events(), Events{"info Program has ended"});
}

// ---- Delay and the clock ---------------------------------------------------

// Virtual time: each sleep checks that the message queue was drained since
// the previous one, then queues a fresh message and moves the time on. The
// run's background threads (periodic thread, audio clock) read the time too.
class PumpCheckingClock final : public platform::Clock {
public:
    // The start is chosen by the test, so a run can begin just before the counter wraps.
    explicit PumpCheckingClock(uint32_t start) : now_(start) {}
    uint32_t millisecs() override { return now_.load(); }
    // No real time passes. The queue is checked before the new message goes in, so the message
    // added here is what proves at the next sleep that the program pumped in between. The hook
    // runs before the time moves, so a request it makes is already pending when the sleep returns.
    void sleep(int32_t ms) override {
        sleeps.push_back(ms);
        // Combined with &=, so one sleep with messages still waiting keeps the result false for
        // the rest of the run.
        drainedBeforeEverySleep &= !SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_Event event{};
        event.type = SDL_USEREVENT;
        SDL_PushEvent(&event);
        if (onSleep) onSleep();
        now_.fetch_add(static_cast<uint32_t>(ms));
    }

    std::vector<int32_t> sleeps;
    bool drainedBeforeEverySleep = true;
    std::function<void()> onSleep;

private:
    // Atomic because the background threads read it while a sleep advances it. The unsigned
    // addition wraps past 0xFFFFFFFF to 0 without overflow.
    std::atomic<uint32_t> now_;
};

TEST_F(Host, DelaySleepsInStepsOfAtMost100MsAndPumpsBetweenThem) {
    // A delay of 250 is cut into 100, 100 and 50, while 0 and negative values do not sleep at all.
    const std::pair<int32_t, std::vector<int32_t>> cases[] = {
        {250, {100, 100, 50}}, {100, {100}}, {1, {1}}, {0, {}}, {-5, {}},
    };
    for (const auto& [millis, steps] : cases) {
        // The start is 128 ms before the wrap. In the 250 ms case the second step ends at 200 -
        // 128 = 72, so the remaining time comes out right only if the difference is taken
        // unsigned.
        PumpCheckingClock clock(0xFFFFFF80u);  // the clock wraps during the delay
        // Declared after the clock and therefore destroyed before it, so the swap never outlives
        // the clock it refers to.
        testing::ClockSwap swap(clock);
        RecordingDebugger debugger;
        runNative([&] { call("_fdelay", {static_cast<uint32_t>(millis)}); }, &debugger);
        EXPECT_EQ(clock.sleeps, steps) << millis;
        EXPECT_TRUE(clock.drainedBeforeEverySleep) << millis;
        EXPECT_EQ(debugger.events(), Events{"info Program has ended"}) << millis;
    }
}

TEST_F(Host, DelayEndsTheRunSilentlyWhenTheProgramMustEnd) {
    PumpCheckingClock clock(0);
    // The request arrives during the first sleep. Of the 1000 ms only one step of 100 is taken,
    // and the command does not return to the program.
    clock.onSleep = [] { runtimeGetRuntime()->requestEnd(); };
    testing::ClockSwap swap(clock);
    RecordingDebugger debugger;
    bool continued = false;
    runNative(
        [&] {
            call("_fdelay", {1000});
            continued = true;
        },
        &debugger);
    EXPECT_FALSE(continued);
    EXPECT_EQ(clock.sleeps, std::vector<int32_t>{100});
}

TEST_F(Host, MilliSecsIsTheWrappingClockReadSigned) {
    PumpCheckingClock clock(0xFFFFFFF0u);
    testing::ClockSwap swap(clock);
    RecordingDebugger debugger;
    // 0xFFFFFFF0 is 16 below the wrap and reads as -16 when signed. The exact comparison works
    // because this clock moves only when something sleeps.
    runNative([] { EXPECT_EQ(static_cast<int32_t>(call("_fmillisecs")), -16); }, &debugger);
}

}  // namespace
}  // namespace trevok
