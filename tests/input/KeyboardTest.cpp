/*
 * Feeds key events to the keyboard commands through SDL's queue and checks what a running program
 * gets back. Outside the full-screen test no pump is called between pushing and asking, so the
 * commands themselves must take in what is pending. Three records are told apart: which keys are
 * down, how many presses each has had since it was last asked, and the queue of presses behind
 * _fgetkey. Tests whose program is ended from outside call runNative directly and look at their
 * flags and counters once it has returned. The last tests switch the keyboard to its acquired
 * form, by hand and by opening a display, and expect cleared state after every change.
 */
#include "InputTestSupport.h"
#include "input/InputSystem.h"
#include "trevok/keys.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace trevok::testing {
namespace {

TEST(Keyboard, HeldKeyHitsOnceAndStaysDown) {
    runProgram([](RuntimeHost&) {
        pushKey(SDL_SCANCODE_A, true);
        pushKey(SDL_SCANCODE_A, true, /*repeat=*/true);
        pushKey(SDL_SCANCODE_A, true, /*repeat=*/true);
        // Three down events count as one hit because two are marked as repeats. Reading also
        // resets the count, so the next query gives 0 although the key is still held and has
        // repeated again.
        EXPECT_EQ(callInt("_fkeyhit", {TREVOK_KEY_A}), 1);
        pushKey(SDL_SCANCODE_A, true, /*repeat=*/true);
        EXPECT_EQ(callInt("_fkeyhit", {TREVOK_KEY_A}), 0);
        EXPECT_EQ(callInt("_fkeydown", {TREVOK_KEY_A}), 1);
        // The hit count and the character queue are separate records: reading the first has not
        // used up the press in the second.
        EXPECT_EQ(callInt("_fgetkey"), 'a');
        EXPECT_EQ(callInt("_fgetkey"), 0) << "auto-repeats are not presses";
        pushKey(SDL_SCANCODE_A, false);
        EXPECT_EQ(callInt("_fkeydown", {TREVOK_KEY_A}), 0);
        pushKey(SDL_SCANCODE_RCTRL, true);
        EXPECT_EQ(callInt("_fkeydown", {TREVOK_KEY_RIGHT_CONTROL}), 1);
        EXPECT_EQ(callInt("_fkeydown", {TREVOK_KEY_LEFT_CONTROL}), 0);
    });
}

TEST(Keyboard, FortyPressesCountFullyButQueueOnlyThirtyTwo) {
    runProgram([](RuntimeHost&) {
        for (int i = 0; i < 40; ++i) tapKey(SDL_SCANCODE_A);
        EXPECT_EQ(callInt("_fkeyhit", {TREVOK_KEY_A}), 40);
        // Only 32 of the 40 presses can be read back, while the hit count has no such limit. All
        // are the same key, so this doesn't show which 32 are kept.
        for (int i = 0; i < 32; ++i) ASSERT_EQ(callInt("_fgetkey"), 'a') << "press " << i;
        EXPECT_EQ(callInt("_fgetkey"), 0);
        // The ring goes on after wrapping.
        tapKey(SDL_SCANCODE_B);
        EXPECT_EQ(callInt("_fgetkey"), 'b');
        EXPECT_EQ(callInt("_fgetkey"), 0);
    });
}

TEST(Keyboard, FlushKeysForgetsPressesButNotHeldKeys) {
    runProgram([](RuntimeHost&) {
        pushKey(SDL_SCANCODE_SPACE, true);
        // This query takes the press in before the flush, so there is a recorded hit and a queued
        // character to forget.
        EXPECT_EQ(callInt("_fkeydown", {TREVOK_KEY_SPACE}), 1);
        call("_fflushkeys");
        EXPECT_EQ(callInt("_fkeyhit", {TREVOK_KEY_SPACE}), 0);
        EXPECT_EQ(callInt("_fgetkey"), 0);
        EXPECT_EQ(callInt("_fkeydown", {TREVOK_KEY_SPACE}), 1);
    });
}

TEST(Keyboard, KeyNumbersOutsideTheTableAnswerZero) {
    runProgram([](RuntimeHost&) {
        // 256 is the first number past the table. The other two are negative as signed 32-bit
        // values, so a signed upper-bound check alone would let them through.
        for (uint32_t key : {256u, 0xFFFFFFFFu, 0x80000000u}) {
            EXPECT_EQ(callInt("_fkeydown", {key}), 0);
            EXPECT_EQ(callInt("_fkeyhit", {key}), 0);
        }
    });
}

// Presses the modifiers and the key, reads GetKey for each press while all
// are held, and answers the last (the key's) result.
int32_t characterWithModifiers(std::initializer_list<SDL_Scancode> modifiers, SDL_Scancode key) {
    // Modifiers go down first so that they are already held when the key's press arrives.
    for (SDL_Scancode modifier : modifiers) pushKey(modifier, true);
    pushKey(key, true);
    int32_t result = -1;
    // Each modifier is a press of its own and takes a place in the queue, so one read more than
    // the number of modifiers is needed. With Ctrl and right Alt the reads give 0, 0 and then the
    // key's result.
    for (size_t i = 0; i <= modifiers.size(); ++i) {
        int32_t character = callInt("_fgetkey");
        if (i < modifiers.size()) {
            EXPECT_EQ(character, 0) << "modifiers type nothing";
        }
        result = character;
    }
    // Released only after the reads, so the modifiers count whether a press is translated on
    // arrival or on reading. The flush drops leftovers, so a failing case can't shift the results
    // of the next.
    pushKey(key, false);
    for (SDL_Scancode modifier : modifiers) pushKey(modifier, false);
    call("_fflushkeys");
    return result;
}

TEST(Keyboard, GetKeyTranslatesWithTheHeldModifiers) {
    struct Case {
        // Refers to a backing array that lives as long as `cases` below; a Case copied to outlive
        // that array would be left with a dangling list.
        std::initializer_list<SDL_Scancode> modifiers;
        SDL_Scancode key;
        int32_t character;
    };
    // An expected 0 means the press yields no character. Ctrl turns a letter into its place in the
    // alphabet (A is 1, C is 3) but gives nothing for a digit, and adding right Alt cancels it.
    // Left Alt alone changes nothing, and Shift leaves the arrow codes as they are.
    const Case cases[] = {
        {{}, SDL_SCANCODE_A, 'a'},
        {{SDL_SCANCODE_LSHIFT}, SDL_SCANCODE_A, 'A'},
        {{SDL_SCANCODE_RSHIFT}, SDL_SCANCODE_1, '!'},
        {{SDL_SCANCODE_RSHIFT}, SDL_SCANCODE_SLASH, '?'},
        {{}, SDL_SCANCODE_APOSTROPHE, '\''},
        {{SDL_SCANCODE_LCTRL}, SDL_SCANCODE_A, 1},
        {{SDL_SCANCODE_RCTRL}, SDL_SCANCODE_C, 3},
        {{SDL_SCANCODE_LCTRL}, SDL_SCANCODE_LEFTBRACKET, 27},
        {{SDL_SCANCODE_LCTRL}, SDL_SCANCODE_1, 0},
        {{SDL_SCANCODE_LALT}, SDL_SCANCODE_A, 'a'},
        {{SDL_SCANCODE_LCTRL, SDL_SCANCODE_RALT}, SDL_SCANCODE_A, 0},
        {{}, SDL_SCANCODE_RETURN, 13},
        {{}, SDL_SCANCODE_KP_ENTER, 13},
        {{}, SDL_SCANCODE_KP_DIVIDE, '/'},
        {{}, SDL_SCANCODE_KP_7, 0},
        {{}, SDL_SCANCODE_ESCAPE, 27},
        {{}, SDL_SCANCODE_BACKSPACE, 8},
        {{}, SDL_SCANCODE_TAB, 9},
        {{}, SDL_SCANCODE_SPACE, ' '},
        {{}, SDL_SCANCODE_F1, 0},
        {{}, SDL_SCANCODE_LEFT, 31},
        {{}, SDL_SCANCODE_RIGHT, 30},
        {{}, SDL_SCANCODE_UP, 28},
        {{}, SDL_SCANCODE_DOWN, 29},
        {{}, SDL_SCANCODE_HOME, 1},
        {{}, SDL_SCANCODE_END, 2},
        {{}, SDL_SCANCODE_INSERT, 3},
        {{}, SDL_SCANCODE_DELETE, 4},
        {{}, SDL_SCANCODE_PAGEUP, 5},
        {{}, SDL_SCANCODE_PAGEDOWN, 6},
        {{SDL_SCANCODE_LSHIFT}, SDL_SCANCODE_LEFT, 31},
    };
    runProgram([&](RuntimeHost&) {
        for (const Case& c : cases) {
            EXPECT_EQ(characterWithModifiers(c.modifiers, c.key), c.character)
                << SDL_GetScancodeName(c.key) << " with " << c.modifiers.size() << " modifier(s)";
        }
    });
}

TEST(Keyboard, GetKeyAfterF1ThenAGivesZeroThenTheLetter) {
    runProgram([](RuntimeHost&) {
        tapKey(SDL_SCANCODE_F1);
        tapKey(SDL_SCANCODE_A);
        // F1 takes a place in the queue without having a character, so 0 doesn't prove that the
        // queue is empty: the letter still follows. Only the third read finds nothing.
        EXPECT_EQ(callInt("_fgetkey"), 0);
        EXPECT_EQ(callInt("_fgetkey"), 'a');
        EXPECT_EQ(callInt("_fgetkey"), 0);
    });
}

TEST(WaitKey, SkipsPressesWithoutACharacter) {
    runProgram([](RuntimeHost&) {
        tapKey(SDL_SCANCODE_F1);
        tapKey(SDL_SCANCODE_LSHIFT);
        tapKey(SDL_SCANCODE_B);
        // Unlike _fgetkey, the wait passes over F1 and Shift and removes them on the way, which is
        // why nothing is left to read afterwards.
        EXPECT_EQ(callInt("_fwaitkey"), 'b');
        EXPECT_EQ(callInt("_fgetkey"), 0);
    });
}

TEST(WaitKey, EndsTheProgramOnRequestEnd) {
    RecordingDebugger debugger;
    std::atomic<bool> returned{false};
    // Declared outside the program body, so the thread is joined when the test ends, after
    // runNative has returned.
    std::jthread ender;
    runNative(
        [&] {
            RuntimeHost* host = RuntimeHost::current();
            ender = std::jthread([host] {
                // Gives the body time to enter _fwaitkey, so that the request meets a command
                // already waiting. No key is ever pushed, so nothing else would end the wait.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                host->requestEnd();
            });
            call("_fwaitkey");
            returned = true;
        },
        &debugger);
    EXPECT_FALSE(returned);
    EXPECT_TRUE(debugger.events().empty()) << "a requested end is silent";
}

TEST(WaitKey, EndsWhenTheWindowIsClosed) {
    RecordingDebugger debugger;
    bool returned = false;
    runNative(
        [&] {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            call("_fwaitkey");
            returned = true;
        },
        &debugger);
    // The flag stays false because the command ends the program instead of returning to its caller
    // with some key value.
    EXPECT_FALSE(returned);
}

TEST(Keyboard, PollingLoopEndsWhenTheWindowIsClosed) {
    RecordingDebugger debugger;
    int polls = 0;
    runNative(
        [&] {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            while (!callInt("_fkeydown", {TREVOK_KEY_ESCAPE}) && polls < 1000) ++polls;
        },
        &debugger);
    // Escape is never pressed, so only the end of the program can stop the loop early. The cap
    // turns an ignored close into a failed check instead of a hang.
    EXPECT_LT(polls, 1000);
}

// Full screen: the keyboard is taken over and read straight from its source;
// every change between the two ways of feeding starts from a clean state.
TEST(Keyboard, AcquiredKeyboardReadsItsOwnEventsAndResetsOnEachChange) {
    runProgram([](RuntimeHost& host) {
        InputSystem& input = *host.input();
        pushKey(SDL_SCANCODE_A, true);
        EXPECT_EQ(callInt("_fkeydown", {TREVOK_KEY_A}), 1);

        input.acquireInput();
        EXPECT_TRUE(input.keyboard()->acquired());
        // A was never released, so it reads as up only because acquiring cleared the held keys.
        EXPECT_EQ(callInt("_fkeydown", {TREVOK_KEY_A}), 0);
        pushKey(SDL_SCANCODE_B, true);
        pushKey(SDL_SCANCODE_B, true, /*repeat=*/true);
        EXPECT_EQ(callInt("_fkeydown", {TREVOK_KEY_B}), 1);
        EXPECT_EQ(callInt("_fkeyhit", {TREVOK_KEY_B}), 1);
        pushKey(SDL_SCANCODE_B, false);
        EXPECT_EQ(callInt("_fkeydown", {TREVOK_KEY_B}), 0);
        // Left pending on purpose: the repeated acquire that follows must neither clear the state
        // nor drop events still in the queue.
        pushKey(SDL_SCANCODE_SPACE, true);
        input.acquireInput();  // already held: nothing is lost
        EXPECT_EQ(callInt("_fkeydown", {TREVOK_KEY_SPACE}), 1);

        input.releaseInput();
        EXPECT_FALSE(input.keyboard()->acquired());
        EXPECT_EQ(callInt("_fkeydown", {TREVOK_KEY_SPACE}), 0);
        // None of the presses made while acquired was read with _fgetkey, so 0 here shows that
        // releasing empties the character queue too.
        EXPECT_EQ(callInt("_fgetkey"), 0);
    });
}

}  // namespace
}  // namespace trevok::testing

namespace trevok::testing {
namespace {

// In full screen keyboard and mouse are held by the program from the moment
// the display opens until it closes, whichever of the pump or the device
// reads an event first.
TEST(FullScreen, KeyboardAndMouseAreHeldWhileTheDisplayIsOpen) {
    runProgram([](RuntimeHost& host) {
        InputSystem& input = *host.input();
        pushKey(SDL_SCANCODE_SPACE, true);
        EXPECT_EQ(callInt("_fkeydown", {TREVOK_KEY_SPACE}), 1);

        call("_fgraphics", {640, 480, 0, 1});
        // The skip returns from this lambda only. runProgram has set its `ran` flag by then, so
        // its closing check still passes.
        if (host.displayMode() != DisplayMode::FullScreen)
            GTEST_SKIP() << "no full-screen display here";
        EXPECT_TRUE(input.inputAcquired());
        EXPECT_TRUE(input.keyboard()->acquired());
        EXPECT_TRUE(input.mouse()->acquired());
        EXPECT_EQ(callInt("_fkeydown", {TREVOK_KEY_SPACE}), 0) << "acquiring starts afresh";

        pushKey(SDL_SCANCODE_A, true);
        EXPECT_EQ(callInt("_fkeydown", {TREVOK_KEY_A}), 1);
        // A was taken in by a query, B and the wheel are left for the pump. The characters must
        // still come out in the order pressed, and the wheel count must go on from 2 to 1 when the
        // next notch arrives by the other way.
        pushKey(SDL_SCANCODE_B, true);
        pushWheel(2);
        EXPECT_TRUE(host.idle());  // the pump takes them first
        EXPECT_EQ(callInt("_fkeydown", {TREVOK_KEY_B}), 1);
        EXPECT_EQ(callInt("_fgetkey"), 'a');
        EXPECT_EQ(callInt("_fgetkey"), 'b');
        EXPECT_EQ(callInt("_fmousez"), 2);
        pushWheel(-1);
        EXPECT_EQ(callInt("_fmousez"), 1);

        // Losing the focus suspends the program and gives keyboard and mouse
        // back; regaining it takes them again, afresh.
        for (auto change : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED}) {
            SDL_Event event{};
            event.type = SDL_WINDOWEVENT;
            event.window.event = static_cast<uint8_t>(change);
            SDL_PushEvent(&event);
        }
        // Both focus changes are queued by now, so this one call handles the loss and the return,
        // and the program ends up running again.
        EXPECT_TRUE(host.idle());
        EXPECT_FALSE(host.suspended());
        EXPECT_TRUE(input.inputAcquired());
        EXPECT_TRUE(input.keyboard()->acquired());
        // A has been down since before the focus changes and the wheel stood at 1; both read 0
        // because taking the devices again starts them afresh.
        EXPECT_EQ(callInt("_fkeydown", {TREVOK_KEY_A}), 0);
        EXPECT_EQ(callInt("_fmousez"), 0);

        pushKey(SDL_SCANCODE_A, true);
        EXPECT_EQ(callInt("_fkeydown", {TREVOK_KEY_A}), 1);
        call("_fendgraphics");
        EXPECT_FALSE(input.inputAcquired());
        EXPECT_FALSE(input.keyboard()->acquired());
        EXPECT_EQ(callInt("_fkeydown", {TREVOK_KEY_A}), 0) << "releasing forgets what was held";
    });
}

}  // namespace
}  // namespace trevok::testing
