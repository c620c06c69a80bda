#include "InputTestSupport.h"
#include "input/InputSystem.h"
#include "platform/os/Clock.h"
#include "support/ClockSwap.h"

#include <chrono>
#include <thread>

namespace trevok::testing {
namespace {

// A joystick made by SDL itself, attached before the run so the input
// system finds it when it enumerates.
class VirtualJoystick {
public:
    explicit VirtualJoystick(SDL_JoystickType type) {
        // The test window never has focus, and SDL holds back joystick
        // input from programs in the background unless told otherwise.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
        index_ = SDL_JoystickAttachVirtual(type, 3, 4, 0);
        if (index_ >= 0) joystick_ = SDL_JoystickOpen(index_);
    }
    ~VirtualJoystick() {
        if (joystick_) SDL_JoystickClose(joystick_);
        if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    }
    bool ok() const { return joystick_ != nullptr; }
    void setAxis(int axis, Sint16 value) { SDL_JoystickSetVirtualAxis(joystick_, axis, value); }
    void setButton(int button, bool down) {
        SDL_JoystickSetVirtualButton(joystick_, button, down ? SDL_PRESSED : SDL_RELEASED);
    }
    // Lets the poll interval pass so the next query reads the device again.
    static void waitForNextPoll() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

private:
    int index_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

TEST(Joystick, AxesMapToMinusOneToOneWithDirections) {
    VirtualJoystick stick(SDL_JOYSTICK_TYPE_FLIGHT_STICK);
    ASSERT_TRUE(stick.ok()) << SDL_GetError();
    runProgram([&](RuntimeHost& host) {
        ASSERT_EQ(host.input()->joystickCount(), 1);
        EXPECT_EQ(callInt("_fjoytype", {0}), 2);
        struct Case {
            Sint16 value;  // SDL's -32768..32767 is the device range 0..65535 shifted
            float expected;
            int32_t direction;
        };
        const Case cases[] = {
            {0, 0.0f, 0},       {-1, 0.0f, 0},       {-32768, -1.0f, -1},
            {32767, 1.0f, 1},   {20000, 0.61f, 1},   {-20000, -0.61f, -1},
            {10000, 0.305f, 0}, {10921, 0.3333f, 0}, {10922, 0.3333f, 1},
        };
        for (const Case& c : cases) {
            stick.setAxis(0, c.value);
            stick.setAxis(1, c.value);
            stick.setAxis(2, c.value);
            VirtualJoystick::waitForNextPoll();
            EXPECT_NEAR(callFloat("_fjoyx", {0}), c.expected, 0.001f) << c.value;
            EXPECT_NEAR(callFloat("_fjoyy", {0}), c.expected, 0.001f) << c.value;
            EXPECT_NEAR(callFloat("_fjoyz", {0}), c.expected, 0.001f) << c.value;
            EXPECT_EQ(callInt("_fjoyxdir", {0}), c.direction) << c.value;
            EXPECT_EQ(callInt("_fjoyydir", {0}), c.direction) << c.value;
            EXPECT_EQ(callInt("_fjoyzdir", {0}), c.direction) << c.value;
        }
    });
}

// A live run looks for joysticks when the program first asks for one, so a
// stick attached after the start is still found.
TEST(Joystick, TheFirstQueryFindsAStickAttachedAfterTheRunStarted) {
    runProgram([&](RuntimeHost&) {
        VirtualJoystick stick(SDL_JOYSTICK_TYPE_FLIGHT_STICK);
        ASSERT_TRUE(stick.ok()) << SDL_GetError();
        EXPECT_EQ(callInt("_fjoytype", {0}), 2);
        EXPECT_EQ(callInt("_fjoytype", {1}), 0);
    });
}

TEST(Joystick, ButtonsCountFromOne) {
    VirtualJoystick stick(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    ASSERT_TRUE(stick.ok()) << SDL_GetError();
    runProgram([&](RuntimeHost&) {
        EXPECT_EQ(callInt("_fjoytype", {0}), 1);
        stick.setButton(2, true);
        VirtualJoystick::waitForNextPoll();
        EXPECT_EQ(callInt("_fjoydown", {3, 0}), 1);
        EXPECT_EQ(callInt("_fjoydown", {1, 0}), 0);
        EXPECT_EQ(callInt("_fjoyhit", {3, 0}), 1);
        EXPECT_EQ(callInt("_fjoyhit", {3, 0}), 0);
        EXPECT_EQ(callInt("_fgetjoy", {0}), 3);
        EXPECT_EQ(callInt("_fgetjoy", {0}), 0);

        stick.setButton(2, false);
        VirtualJoystick::waitForNextPoll();
        EXPECT_EQ(callInt("_fjoydown", {3, 0}), 0);
        stick.setButton(0, true);
        VirtualJoystick::waitForNextPoll();
        EXPECT_EQ(callInt("_fjoywait", {0}), 1);

        stick.setButton(1, true);
        VirtualJoystick::waitForNextPoll();
        call("_fflushjoy");
        EXPECT_EQ(callInt("_fgetjoy", {0}), 0);
        EXPECT_EQ(callInt("_fjoydown", {2, 0}), 1);
    });
}

// A clock that only moves when told to; sleeping advances it.
class StoppedClock final : public platform::Clock {
public:
    uint32_t millisecs() override { return now; }
    void sleep(int32_t ms) override { now += static_cast<uint32_t>(ms > 0 ? ms : 0); }
    uint32_t now = 0xFFFFFFFEu;  // the poll interval is measured across the wrap
};

TEST(Joystick, PollsAtMostEveryThreeMilliseconds) {
    VirtualJoystick stick(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    ASSERT_TRUE(stick.ok()) << SDL_GetError();
    StoppedClock clock;
    testing::ClockSwap swap(clock);
    runProgram([&](RuntimeHost&) {
        stick.setAxis(0, 32767);
        EXPECT_NEAR(callFloat("_fjoyx", {0}), 1.0f, 0.001f);
        stick.setAxis(0, -32768);
        clock.now += 2;
        EXPECT_NEAR(callFloat("_fjoyx", {0}), 1.0f, 0.001f)
            << "within the interval the last reading stands";
        clock.now += 1;
        EXPECT_NEAR(callFloat("_fjoyx", {0}), -1.0f, 0.001f);
    });
}

}  // namespace
}  // namespace trevok::testing
