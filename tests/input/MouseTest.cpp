/*
 * Checks the mouse commands against pushed SDL events: position, buttons, wheel and speed, in
 * plain, scaled and acquired use. The mapping between window and picture positions is also tested
 * directly on PictureFit, without a running program, and the scaled-window tests then see the same
 * conversion through the commands. Speeds depend on the order of calls, since each is a difference
 * from an earlier reference point. The last test asks the joystick commands about ports that have
 * no stick.
 */
#include "InputTestSupport.h"
#include "graphics/GraphicsDevice.h"
#include "input/InputSystem.h"
#include "platform/window/Display.h"

namespace trevok::testing {
namespace {

TEST(Mouse, PositionFollowsMotionAndIsClampedToTheDisplay) {
    runProgram([](RuntimeHost& host) {
        // Taken from the running display so that the cases follow its real size. The last valid
        // position is one less than the size: with a width of 400, a motion to 450 reads as 399.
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

// The one mapping between client and graphics positions, both ways, in
// every mode. Along an axis the picture is shown at least 1:1, a graphics
// position put on the window reads back unchanged; along one it is shrunk, a
// client position read and put back lands where it was. The letterbox's
// borders read as the nearest edge of the picture.
TEST(PictureFit, PositionsRoundTripBetweenClientAndGraphics) {
    using platform::PictureFit;
    using platform::Point;
    using platform::PresentMode;
    struct Case {
        const char* name;
        PresentMode mode;
        int32_t pictureWidth, pictureHeight, clientWidth, clientHeight;
        PictureFit::Rect target;
    };
    // Window mode draws 1:1 from the top left; scaled windows stretch each axis by itself. Full
    // screen enlarges by whole factors and centres: 1920 / 640 = 3 and 1080 / 480 = 2.25 allow 2,
    // giving 1280 x 960 with borders of (1920 - 1280) / 2 = 320 and (1080 - 960) / 2 = 60. A
    // picture too large is shrunk by the tighter axis: 800 / 1024 = 0.78125 makes 768 rows into
    // 600, leaving 50 above.
    const Case cases[] = {
        {"window", PresentMode::Window, 400, 300, 400, 300, {0, 0, 400, 300}},
        {"window, client larger", PresentMode::Window, 320, 240, 400, 300, {0, 0, 320, 240}},
        {"scaled by 1.25", PresentMode::ScaledWindow, 320, 240, 400, 300, {0, 0, 400, 300}},
        {"scaled unevenly", PresentMode::ScaledWindow, 400, 300, 1023, 451, {0, 0, 1023, 451}},
        {"scaled down", PresentMode::ScaledWindow, 640, 480, 300, 200, {0, 0, 300, 200}},
        {"full screen in a window",
         PresentMode::FullScreenInWindow,
         640,
         480,
         1280,
         960,
         {0, 0, 1280, 960}},
        {"full screen, letterboxed x2",
         PresentMode::FullScreen,
         640,
         480,
         1920,
         1080,
         {320, 60, 1280, 960}},
        {"full screen, letterboxed x1",
         PresentMode::FullScreen,
         800,
         600,
         1366,
         768,
         {283, 84, 800, 600}},
        {"full screen, shrunk", PresentMode::FullScreen, 1024, 768, 800, 700, {0, 50, 800, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PictureFit fit(c.mode, c.pictureWidth, c.pictureHeight, c.clientWidth,
                             c.clientHeight);
        EXPECT_EQ(fit.target().x, c.target.x);
        EXPECT_EQ(fit.target().y, c.target.y);
        EXPECT_EQ(fit.target().width, c.target.width);
        EXPECT_EQ(fit.target().height, c.target.height);

        // Each helper varies one axis and holds the other at 0, so that the axes are checked
        // independently.
        auto pictureX = [&](int32_t x) { return fit.toPicture({x, 0}).x; };
        auto pictureY = [&](int32_t y) { return fit.toPicture({0, y}).y; };
        auto clientX = [&](int32_t x) { return fit.toClient({x, 0}).x; };
        auto clientY = [&](int32_t y) { return fit.toClient({0, y}).y; };
        // Enlarged, several client pixels can share one graphics pixel, so only the trip that
        // starts from the picture can be exact.
        if (c.target.width >= c.pictureWidth) {
            for (int32_t x = 0; x < c.pictureWidth; ++x) ASSERT_EQ(pictureX(clientX(x)), x);
        } else {
            // Shrunk, several graphics pixels fall on one client pixel, so the trip starts from
            // the client instead. The target's offset is added because client positions include
            // the border.
            for (int32_t x = 0; x < c.target.width; ++x)
                ASSERT_EQ(clientX(pictureX(x + c.target.x)), x + c.target.x);
        }
        if (c.target.height >= c.pictureHeight) {
            for (int32_t y = 0; y < c.pictureHeight; ++y) ASSERT_EQ(pictureY(clientY(y)), y);
        } else {
            for (int32_t y = 0; y < c.target.height; ++y)
                ASSERT_EQ(clientY(pictureY(y + c.target.y)), y + c.target.y);
        }

        // Outside the picture (the letterbox, beyond the client area): the nearest edge.
        const Point last{c.pictureWidth - 1, c.pictureHeight - 1};
        EXPECT_EQ(fit.toPicture({-1, -1}), (Point{0, 0}));
        // For the x2 letterbox this is client (319, 59), the last border pixel before the picture.
        // Where there is no border it is (-1, -1) again.
        EXPECT_EQ(fit.toPicture({c.target.x - 1, c.target.y - 1}), (Point{0, 0}));
        EXPECT_EQ(fit.toPicture({c.clientWidth + 5, c.clientHeight + 5}), last);
    }
}

// MoveMouse puts the pointer on the window point that reads back as the
// position asked for, even where a graphics pixel spans a fraction of
// client pixels (here 1.25).
TEST(Mouse, MoveMouseInAScaledWindowReadsBackTheSamePosition) {
    runProgram([](RuntimeHost& host) {
        call("_fgraphics", {320, 240, 0, 3});
        // Position 1 begins at client 1.25. Rounded down to client 1 it would read back as 1 /
        // 1.25 = 0.8, so 0; client 2 gives 1.6, so 1. 239 is the last row of the picture.
        for (uint32_t position : {1u, 2u, 3u, 157u, 238u, 239u}) {
            call("_fmovemouse", {position, position});
            // The pump runs before the reads, so a motion event caused by the move would be taken
            // in before the position is checked.
            ASSERT_TRUE(host.idle());
            EXPECT_EQ(callInt("_fmousex"), static_cast<int32_t>(position));
            EXPECT_EQ(callInt("_fmousey"), static_cast<int32_t>(position));
        }
    });
}

// A stretched window shows the picture over its whole client area; positions
// are converted both ways between client and graphics coordinates.
TEST(Mouse, ScaledWindowConvertsClientPositions) {
    runProgram([](RuntimeHost& host) {
        // The client size used below comes from this initial window, and the factor of 400 / 320 =
        // 1.25 depends on it.
        ASSERT_EQ(host.graphics()->width(), 400);
        call("_fgraphics", {320, 240, 0, 3});  // scaled: the 400 x 300 client area stays
        ASSERT_EQ(host.displayMode(), DisplayMode::ScaledWindow);
        // 200 / 1.25 = 160 and 150 / 1.25 = 120.
        pushMouseMotion(200, 150);
        EXPECT_EQ(callInt("_fmousex"), 160);
        EXPECT_EQ(callInt("_fmousey"), 120);
        // The last client pixel must give the last graphics pixel: 399 / 1.25 = 319.2 and 299 /
        // 1.25 = 239.2, both cut to whole numbers.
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
        // SDL numbers the middle button 2 and the right one 3, the commands the other way round.
        // Pressing right before left makes the order of the presses differ from the order of the
        // numbers, so the _fgetmouse reads below can tell the two apart.
        pushMouseButton(SDL_BUTTON_RIGHT, true);
        pushMouseButton(SDL_BUTTON_LEFT, true);
        pushMouseButton(SDL_BUTTON_MIDDLE, true);
        pushMouseButton(SDL_BUTTON_MIDDLE, false);
        EXPECT_EQ(callInt("_fmousedown", {1}), 1);
        EXPECT_EQ(callInt("_fmousedown", {2}), 1);
        EXPECT_EQ(callInt("_fmousedown", {3}), 0);
        // The middle button is up again by now, but its press still counts as a hit until it is
        // read.
        EXPECT_EQ(callInt("_fmousehit", {3}), 1);
        EXPECT_EQ(callInt("_fmousehit", {3}), 0);
        EXPECT_EQ(callInt("_fgetmouse"), 2);
        EXPECT_EQ(callInt("_fgetmouse"), 1);
        EXPECT_EQ(callInt("_fgetmouse"), 3);
        EXPECT_EQ(callInt("_fgetmouse"), 0);
        call("_fflushmouse");
        // The left button's hit had not been read before the flush, so 0 shows that the flush
        // removed it, while the button itself stays down.
        EXPECT_EQ(callInt("_fmousehit", {1}), 0);
        EXPECT_EQ(callInt("_fmousedown", {1}), 1);
    });
}

TEST(Mouse, WaitMouseAndMouseWaitAreOneCommand) {
    CommandRegistry& registry = CommandRegistry::instance();
    // Equal handler pointers show that both names run the same function, so trying the wait under
    // one name covers the other.
    EXPECT_EQ(registry.findByLinkName("_fwaitmouse")->handler.native,
              registry.findByLinkName("_fmousewait")->handler.native);
    EXPECT_EQ(registry.findByLinkName("_fwaitjoy")->handler.native,
              registry.findByLinkName("_fjoywait")->handler.native);
    runProgram([](RuntimeHost&) {
        // Pressed before the wait begins, so the command finds it and returns instead of blocking.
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
        // The raw amounts add up before they are cut to notches of 120: -100 gives 0, not -1, and
        // a further -140 makes -240, which is -2. Cutting each amount by itself would give only
        // -1.
        host.input()->addWheel(-100);  // less than a notch, as a fine-grained wheel reports
        EXPECT_EQ(callInt("_fmousez"), 0);
        host.input()->addWheel(-140);
        EXPECT_EQ(callInt("_fmousez"), -2);
        // Measured from the start, since reading _fmousez in between doesn't move the reference
        // point; reading the speed does, so the second query gives 0.
        EXPECT_EQ(callInt("_fmousezspeed"), -2);
        EXPECT_EQ(callInt("_fmousezspeed"), 0);
    });
}

TEST(Mouse, SpeedIsMeasuredFromTheLastReadingOrMoveMouse) {
    runProgram([](RuntimeHost&) {
        pushMouseMotion(100, 50);
        EXPECT_EQ(callInt("_fmousexspeed"), 100);
        // Each axis has its own reference point: reading the x speed has not used up the y
        // movement.
        EXPECT_EQ(callInt("_fmouseyspeed"), 50);
        EXPECT_EQ(callInt("_fmousexspeed"), 0);
        EXPECT_EQ(callInt("_fmouseyspeed"), 0);

        // Moving the pointer also moves the reference point. The speeds below are 30 - 10 = 20 and
        // 15 - 20 = -5; measured from the earlier reading, x would give 30 - 100 = -70.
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
        // The press was seen as held but never read as a hit, so 0 here comes from the acquiring,
        // as does the position going from 40 back to 0.
        EXPECT_EQ(callInt("_fmousehit", {1}), 0);
        EXPECT_EQ(callInt("_fmousex"), 0);
        input.releaseInput();
        EXPECT_FALSE(input.mouse()->acquired());
    });
}

TEST(Joystick, NoJoystickMeansNoneResults) {
    runProgram([](RuntimeHost& host) {
        // Ports count from 0, so the count is itself the first empty port, even on a machine that
        // has real joysticks.
        const int32_t port = host.input()->joystickCount();  // the first port with nothing
        EXPECT_EQ(callInt("_fjoytype", {static_cast<uint32_t>(port)}), 0);
        for (uint32_t bad : {static_cast<uint32_t>(port), 0xFFFFFFFFu, 1000u}) {
            EXPECT_EQ(callInt("_fjoytype", {bad}), 0);
            EXPECT_EQ(callInt("_fjoydown", {1, bad}), 0);
            EXPECT_EQ(callInt("_fjoyhit", {1, bad}), 0);
            EXPECT_EQ(callInt("_fgetjoy", {bad}), 0);
            // The wait must answer 0 at once for a port with no stick; if it blocked, the test
            // would never finish.
            EXPECT_EQ(callInt("_fwaitjoy", {bad}), 0);
            EXPECT_EQ(callFloat("_fjoyx", {bad}), 0.0f);
            EXPECT_EQ(callFloat("_fjoyz", {bad}), 0.0f);
            EXPECT_EQ(callInt("_fjoyydir", {bad}), 0);
        }
        // Has no result to compare; the call only has to come back when no stick is there.
        call("_fflushjoy");
    });
}

}  // namespace
}  // namespace trevok::testing
