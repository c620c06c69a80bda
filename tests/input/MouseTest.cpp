#include "graphics/GraphicsDevice.h"
#include "input/InputSystem.h"
#include "InputTestSupport.h"

namespace trevok::testing {
namespace {

TEST(Mouse, PositionFollowsMotionAndIsClampedToTheDisplay) {
    runProgram([](RuntimeHost& host) {
        const int32_t width = host.graphics()->width(), height = host.graphics()->height();
        struct Case {
            int32_t x, y, expectedX, expectedY;
        };
        const Case cases[] = {
            {10, 20, 10, 20},
            {-5, -7, 0, 0},
            {width + 50, height + 50, width - 1, height - 1},
            {width - 1, 0, width - 1, 0},
        };
        for (const Case& c : cases) {
            pushMouseMotion(c.x, c.y);
            EXPECT_EQ(callInt("_fmousex"), c.expectedX) << c.x;
            EXPECT_EQ(callInt("_fmousey"), c.expectedY) << c.y;
        }
    });
}

// A stretched window shows the picture over its whole client area; positions
// are converted both ways between client and graphics coordinates.
TEST(Mouse, ScaledWindowConvertsClientPositions) {
    runProgram([](RuntimeHost& host) {
        ASSERT_EQ(host.graphics()->width(), 400);
        call("_fgraphics", {320, 240, 0, 3});  // scaled: the 400 x 300 client area stays
        ASSERT_EQ(host.displayMode(), DisplayMode::ScaledWindow);
        pushMouseMotion(200, 150);
        EXPECT_EQ(callInt("_fmousex"), 160);
        EXPECT_EQ(callInt("_fmousey"), 120);
        pushMouseMotion(399, 299);
        EXPECT_EQ(callInt("_fmousex"), 319);
        EXPECT_EQ(callInt("_fmousey"), 239);
        call("_fmovemouse", {80, 60});  // the pointer lands at client (100, 75)
        pushMouseMotion(100, 75);
        EXPECT_EQ(callInt("_fmousex"), 80);
        EXPECT_EQ(callInt("_fmousey"), 60);
    });
}

TEST(Mouse, ButtonsAreNumberedLeftRightMiddle) {
    runProgram([](RuntimeHost&) {
        pushMouseButton(SDL_BUTTON_RIGHT, true);
        pushMouseButton(SDL_BUTTON_LEFT, true);
        pushMouseButton(SDL_BUTTON_MIDDLE, true);
        pushMouseButton(SDL_BUTTON_MIDDLE, false);
        EXPECT_EQ(callInt("_fmousedown", {1}), 1);
        EXPECT_EQ(callInt("_fmousedown", {2}), 1);
        EXPECT_EQ(callInt("_fmousedown", {3}), 0);
        EXPECT_EQ(callInt("_fmousehit", {3}), 1);
        EXPECT_EQ(callInt("_fmousehit", {3}), 0);
        EXPECT_EQ(callInt("_fgetmouse"), 2);
        EXPECT_EQ(callInt("_fgetmouse"), 1);
        EXPECT_EQ(callInt("_fgetmouse"), 3);
        EXPECT_EQ(callInt("_fgetmouse"), 0);
        call("_fflushmouse");
        EXPECT_EQ(callInt("_fmousehit", {1}), 0);
        EXPECT_EQ(callInt("_fmousedown", {1}), 1);
    });
}

TEST(Mouse, WaitMouseAndMouseWaitAreOneCommand) {
    CommandRegistry& registry = CommandRegistry::instance();
    EXPECT_EQ(registry.findByLinkName("_fwaitmouse")->handler.native,
              registry.findByLinkName("_fmousewait")->handler.native);
    EXPECT_EQ(registry.findByLinkName("_fwaitjoy")->handler.native,
              registry.findByLinkName("_fjoywait")->handler.native);
    runProgram([](RuntimeHost&) {
        pushMouseButton(SDL_BUTTON_RIGHT, true);
        EXPECT_EQ(callInt("_fmousewait"), 2);
    });
}

TEST(Mouse, MouseZCountsWholeNotchesTruncated) {
    runProgram([](RuntimeHost& host) {
        pushWheel(-3);
        EXPECT_EQ(callInt("_fmousez"), -3);
        pushWheel(3);
        EXPECT_EQ(callInt("_fmousez"), 0);
        host.input()->addWheel(-100);  // less than a notch, as a fine-grained wheel reports
        EXPECT_EQ(callInt("_fmousez"), 0);
        host.input()->addWheel(-140);
        EXPECT_EQ(callInt("_fmousez"), -2);
        EXPECT_EQ(callInt("_fmousezspeed"), -2);
        EXPECT_EQ(callInt("_fmousezspeed"), 0);
    });
}

TEST(Mouse, SpeedIsMeasuredFromTheLastReadingOrMoveMouse) {
    runProgram([](RuntimeHost&) {
        pushMouseMotion(100, 50);
        EXPECT_EQ(callInt("_fmousexspeed"), 100);
        EXPECT_EQ(callInt("_fmouseyspeed"), 50);
        EXPECT_EQ(callInt("_fmousexspeed"), 0);
        EXPECT_EQ(callInt("_fmouseyspeed"), 0);

        call("_fmovemouse", {10, 20});
        EXPECT_EQ(callInt("_fmousex"), 10);
        EXPECT_EQ(callInt("_fmousey"), 20);
        pushMouseMotion(30, 15);
        EXPECT_EQ(callInt("_fmousexspeed"), 20);
        EXPECT_EQ(callInt("_fmouseyspeed"), -5);
    });
}

TEST(Mouse, AcquiringStartsFromACleanState) {
    runProgram([](RuntimeHost& host) {
        InputSystem& input = *host.input();
        pushMouseButton(SDL_BUTTON_LEFT, true);
        pushMouseMotion(40, 30);
        EXPECT_EQ(callInt("_fmousedown", {1}), 1);
        input.acquireInput();
        EXPECT_TRUE(input.mouse()->acquired());
        EXPECT_EQ(callInt("_fmousehit", {1}), 0);
        EXPECT_EQ(callInt("_fmousex"), 0);
        input.releaseInput();
        EXPECT_FALSE(input.mouse()->acquired());
    });
}

TEST(Joystick, NoJoystickMeansNoneResults) {
    runProgram([](RuntimeHost& host) {
        const int32_t port = host.input()->joystickCount();  // the first port with nothing
        EXPECT_EQ(callInt("_fjoytype", {static_cast<uint32_t>(port)}), 0);
        for (uint32_t bad : {static_cast<uint32_t>(port), 0xFFFFFFFFu, 1000u}) {
            EXPECT_EQ(callInt("_fjoytype", {bad}), 0);
            EXPECT_EQ(callInt("_fjoydown", {1, bad}), 0);
            EXPECT_EQ(callInt("_fjoyhit", {1, bad}), 0);
            EXPECT_EQ(callInt("_fgetjoy", {bad}), 0);
            EXPECT_EQ(callInt("_fwaitjoy", {bad}), 0);
            EXPECT_EQ(callFloat("_fjoyx", {bad}), 0.0f);
            EXPECT_EQ(callFloat("_fjoyz", {bad}), 0.0f);
            EXPECT_EQ(callInt("_fjoyydir", {bad}), 0);
        }
        call("_fflushjoy");
    });
}

}  // namespace
}  // namespace trevok::testing
