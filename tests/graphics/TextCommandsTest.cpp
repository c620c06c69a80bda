// Font, text and console commands through the registry in a launched
// program: the console with keys on the window's event queue and time from a
// scripted clock, and faces added from a font file.
#include "CommandHarness.h"

#include "graphics/Font.h"
#include "host/RuntimeHost.h"
#include "platform/os/Clock.h"
#include "support/ScratchDirectory.h"
#include "trevok/runtime.h"

#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>

namespace trevok::testing {
namespace {

// The last event of a program that ran to its end without an error; most tests compare it with
// lastEvent to show that nothing was raised on the way.
const char* kEnded = "info Program has ended";

// Looks the device up on each call, so a test that has changed the display with _fgraphics gets
// the new front buffer. Don't keep the reference across such a call.
Canvas& front() { return graphicsState().device->frontBuffer(); }

// Rows of an area of a canvas, '#' where a pixel differs from the clear colour.
std::string picture(Canvas& canvas, const Rect& area, uint32_t background = 0) {
    // The area is half open, and each row ends in a newline: Rect{0, 0, 60, 12} gives 12 rows of
    // 60 marks, 732 characters in all. The mask drops the top byte of a pixel, so only its colour
    // counts.
    std::string rows;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        for (int32_t x = area.left; x < area.right; ++x)
            rows += (canvas.getPixelFast(x, y) & 0xFFFFFF) != background ? '#' : '.';
        rows += '\n';
    }
    return rows;
}

// What Text draws for s at (0, 0) in white on black, cut to the area.
std::string rendered(const std::string& s, const Rect& area) {
    // Draws with the current font into a scratch image of 400 x 40, so the area must lie within
    // that size. The old buffer is made current again before the image is freed, as the image's
    // buffer must not be the current one by then. Switching buffers also puts the console cursor
    // back to (0, 0), so a test has to check the cursor before it calls this.
    const uint32_t image = call("_fcreateimage", {400, 40, 1});
    const uint32_t before = call("_fgraphicsbuffer");
    call("_fsetbuffer", {call("_fimagebuffer", {image, 0})});
    call("_fcolor", {255, 255, 255});
    call("_ftext", {0, 0, str(s), 0, 0});
    std::string rows = picture(*graphicsState().currentBuffer, area);
    call("_fsetbuffer", {before});
    call("_ffreeimage", {image});
    return rows;
}

// ---- fonts and Text ------------------------------------------------------------

TEST(TextCommands, EveryFontAndConsoleCommandIsRegisteredUnderItsSignature) {
    const char* signatures[] = {
        "%LoadFont$fontname%height=12%bold=0%italic=0%underline=0",
        "SetFont%font",
        "FreeFont%font",
        "%FontWidth",
        "%FontHeight",
        "%StringWidth$string",
        "%StringHeight$string",
        "Text%x%y$text%centre_x=0%centre_y=0",
        "Write$string",
        "Print$string=\"\"",
        "$Input$prompt=\"\"",
        "Locate%x%y",
        "ShowPointer",
        "HidePointer",
    };
    for (const char* signature : signatures) {
        // The lookup goes by the link name made from the signature. Comparing the whole text
        // afterwards also pins the parameters and their defaults, such as height=12.
        const RegistryEntry* entry = findCommand(linkName(signature));
        ASSERT_NE(entry, nullptr) << signature;
        EXPECT_STREQ(entry->signature, signature);
    }
}

TEST(TextCommands, MeasuresComeFromTheCurrentFont) {
    auto events = runProgram([] {
        EXPECT_EQ(callInt("_ffontheight"), 12);
        // The default font has a fixed width, so one letter gives the advance of them all and
        // "Hello" must measure five times as much.
        const int32_t advance = callInt("_fstringwidth", {str("M")});
        EXPECT_EQ(callInt("_ffontwidth"), advance) << "every character of courier is as wide";
        EXPECT_EQ(callInt("_fstringwidth", {str("Hello")}), 5 * advance);
        EXPECT_EQ(callInt("_fstringheight", {str("anything")}), 12);

        const uint32_t arial = call("_floadfont", {str("arial"), 20, 0, 0, 0});
        ASSERT_NE(arial, 0u);
        call("_fsetfont", {arial});
        EXPECT_EQ(callInt("_ffontheight"), 20);
        int32_t sum = 0;
        // The width of a string is the plain sum of its letters' widths, with no kerning between
        // pairs. The comparison of "iii" with "WWW" then shows that this face is a proportional
        // one.
        for (const char* letter : {"W", "i", "d", "e"})
            sum += callInt("_fstringwidth", {str(letter)});
        EXPECT_EQ(callInt("_fstringwidth", {str("Wide")}), sum);
        EXPECT_LT(callInt("_fstringwidth", {str("iii")}), callInt("_fstringwidth", {str("WWW")}));

        // Freeing the current font falls back to the default one.
        call("_ffreefont", {arial});
        EXPECT_EQ(callInt("_ffontheight"), 12);
        // The handle is stale after the free. raised returns the message to the test, and the same
        // error is also the last event the debugger records.
        EXPECT_EQ(raised([&] { call("_fsetfont", {arial}); }), "Font does not exist");
    });
    EXPECT_EQ(lastEvent(events), "error Font does not exist");
}

TEST(TextCommands, StaleFontsAreErrorsForSetFontAlwaysAndForFreeFontWithDebugChecks) {
    // With debug checks off, freeing a stale font passes silently and raised returns an empty
    // string. Selecting one is an error in both runs, which is why both end in the same last
    // event.
    for (bool debugChecks : {true, false}) {
        auto events = runProgram(
            [debugChecks] {
                const uint32_t font = call("_floadfont", {str("times new roman"), 16, 1, 1, 1});
                ASSERT_NE(font, 0u);
                call("_fgraphics", {320, 240, 0, 2});  // the old display's fonts are gone
                EXPECT_EQ(raised([&] { call("_ffreefont", {font}); }),
                          debugChecks ? "Font does not exist" : "");
                EXPECT_EQ(raised([&] { call("_fsetfont", {font}); }), "Font does not exist");
            },
            debugChecks);
        EXPECT_EQ(lastEvent(events), "error Font does not exist");
    }
}

TEST(TextCommands, CentringMovesByHalfTheWidthAndHalfTheHeight) {
    auto events = runProgram([] {
        const uint32_t font = call("_floadfont", {str("arial"), 15, 0, 0, 0});
        call("_fsetfont", {font});
        // Both offsets use whole-number division. The font is 15 high, so half of it is 7 and text
        // centred on y = 50 starts at y = 43, the place where the uncentred call below draws.
        const int32_t width = callInt("_fstringwidth", {str("Hello")});
        call("_ftext", {200, 50, str("Hello"), 1, 1});
        const std::string centred = picture(front(), Rect{0, 0, 400, 100});
        call("_fcls");
        call("_ftext", {word(200 - width / 2), word(50 - 7), str("Hello"), 0, 0});
        EXPECT_EQ(picture(front(), Rect{0, 0, 400, 100}), centred);
        // Two blank pictures would also compare equal, so this makes sure that something was
        // drawn.
        EXPECT_NE(centred.find('#'), std::string::npos);

        // A 7-pixel-wide string of the default font moves 3 pixels left.
        call("_fsetfont", {graphicsState().device->defaultFont()->handle()});
        ASSERT_EQ(callInt("_fstringwidth", {str("M")}), 7);
        call("_fcls");
        call("_ftext", {100, 50, str("M"), 1, 0});
        const std::string byThree = picture(front(), Rect{0, 0, 400, 100});
        call("_fcls");
        call("_ftext", {97, 50, str("M"), 0, 0});
        EXPECT_EQ(picture(front(), Rect{0, 0, 400, 100}), byThree);
    });
    EXPECT_EQ(lastEvent(events), kEnded);
}

TEST(TextCommands, ShowAndHidePointerSetTheHostsPointerState) {
    auto events = runProgram([] {
        RuntimeHost& host = *RuntimeHost::current();
        call("_fhidepointer");
        EXPECT_FALSE(host.pointerVisible());
        call("_fshowpointer");
        EXPECT_TRUE(host.pointerVisible());
    });
    EXPECT_EQ(lastEvent(events), kEnded);
}

// A free face copied from the system's fonts under a family name of its own,
// which only the copy has, in a file named after that family.
std::filesystem::path makeFontFile(const std::filesystem::path& folder) {
    // Both names are 16 characters long. The replacement must keep that length, because a font
    // file finds its tables and name records by stored offsets and lengths, which a longer or
    // shorter name would shift.
    const std::string original = "DejaVu Sans Mono", renamed = "TrevokTestBlocky";
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    auto replaceAll = [&](const std::string& from, const std::string& to) {
        int count = 0;
        // The search resumes behind the text just written, so a replacement is never scanned
        // again.
        for (size_t at = bytes.find(from); at != std::string::npos;
             at = bytes.find(from, at + to.size()), ++count)
            bytes.replace(at, from.size(), to);
        return count;
    };
    auto utf16 = [](const std::string& s) {
        std::string wide;
        // Puts a zero byte before each character, which is big-endian UTF-16 for ASCII text: the
        // 16 letters become 32 bytes.
        for (char c : s) wide += std::string(1, '\0') + c;
        return wide;
    };
    // The name table holds the family in single-byte and in UTF-16 records.
    const int replaced =
        replaceAll(original, renamed) + replaceAll(utf16(original), utf16(renamed));
    // Also fails when the system's font file could not be read, because bytes is then empty and
    // nothing is replaced.
    EXPECT_GT(replaced, 0);
    const auto file = folder / (renamed + ".ttf");
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before its path is returned.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

TEST(TextCommands, LoadFontAddsAFontFileNamedLikeItsFaceForTheDisplaysLifetime) {
    ScratchDirectory scratch("fonts");
    const std::filesystem::path file = makeFontFile(scratch.path());
    // Programs write paths with backslashes.
    std::string programPath = file.string();
    // Changes just the last slash, so the path the program passes mixes both separators.
    programPath[programPath.rfind('/')] = '\\';
    auto events = runProgram([&] {
        // These come before the file is loaded, to show that the face is unknown by name until
        // then. An unknown face and a missing file both give 0 and raise no error.
        EXPECT_EQ(call("_floadfont", {str("TrevokTestBlocky"), 16, 0, 0, 0}), 0u)
            << "not installed";
        EXPECT_EQ(call("_floadfont", {str("NoSuchFaceAnywhere"), 16, 0, 0, 0}), 0u);
        EXPECT_EQ(call("_floadfont", {str("fonts\\missing.ttf"), 16, 0, 0, 0}), 0u);

        const uint32_t font = call("_floadfont", {str(programPath), 16, 0, 0, 0});
        ASSERT_NE(font, 0u);
        GraphicsDevice& device = *graphicsState().device;
        EXPECT_EQ(device.findFont(font)->family(), "TrevokTestBlocky");
        // The device lists the file under its path with forward slashes, not in the spelling the
        // program used.
        EXPECT_EQ(device.addedFontFiles(), std::vector<std::string>{file.string()});
        // While the display lives, the face is known by name too.
        EXPECT_NE(call("_floadfont", {str("trevoktestblocky"), 10, 0, 0, 0}), 0u);
        call("_fsetfont", {font});
        EXPECT_EQ(callInt("_ffontheight"), 16);
        call("_ftext", {0, 0, str("Blocky"), 0, 0});

        // A new display removes the file again.
        call("_fgraphics", {320, 240, 0, 2});
        // The same call as at the start of the program gives 0 again, so the face went away with
        // the display that had added it.
        EXPECT_EQ(call("_floadfont", {str("TrevokTestBlocky"), 16, 0, 0, 0}), 0u);
    });
    EXPECT_EQ(lastEvent(events), kEnded);
}

// ---- the console -------------------------------------------------------------

TEST(Console, PrintBeyondTheBottomScrollsThePictureUpByOneLine) {
    auto events = runProgram([] {
        call("_fgraphics", {400, 240, 0, 2});
        call("_fclscolor", {0, 0, 255});
        call("_fcolor", {255, 0, 0});
        call("_frect", {10, 100, 5, 4, 1});
        call("_fcolor", {255, 255, 255});
        // Taken after the rectangle is drawn, so that any change of the count below could come
        // only from the empty lines.
        const int32_t drawn = front().modCount();
        // Lines are 12 high, so 20 of them bring the cursor to exactly 240, the height of the
        // display. Reaching the bottom does not scroll yet; the next output does that.
        for (int line = 0; line < 20; ++line) call("_fprint", {str("")});
        EXPECT_EQ(front().modCount(), drawn) << "empty lines draw nothing";
        EXPECT_EQ(graphicsState().cursorY, 240);
        EXPECT_EQ(front().getPixelFast(10, 100) & 0xFFFFFF, 0xFF0000u) << "nothing scrolled yet";
        call("_fprint", {str("last")});
        // The rectangle covered rows 100 to 103. One line up, it covers 88 to 91, and row 92 shows
        // the black that lay beneath it.
        EXPECT_EQ(front().getPixelFast(10, 88) & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(front().getPixelFast(10, 91) & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(front().getPixelFast(10, 92) & 0xFFFFFF, 0u);
        // Looks at the last column, which the short text does not reach, to show that the strip
        // uncovered by the scroll is filled with the clear colour.
        for (int32_t y = 228; y < 240; ++y)
            EXPECT_EQ(front().getPixelFast(399, y) & 0xFFFFFF, 0x0000FFu) << y;
        EXPECT_EQ(graphicsState().cursorY, 240);
        // The new line stands on blue and the reference is drawn on black, so picture is told the
        // background here to make both come out in the same marks.
        EXPECT_EQ(picture(front(), Rect{0, 228, 40, 240}, 0x0000FF),
                  rendered("last", Rect{0, 0, 40, 12}));
    });
    EXPECT_EQ(lastEvent(events), kEnded);
}

TEST(Console, WriteThenPrintStayOnOneLineOfTheFrontBuffer) {
    auto events = runProgram([] {
        call("_fgraphics", {400, 300, 0, 2});
        // Console output goes to the front buffer even when another is current.
        const uint32_t image = call("_fcreateimage", {50, 50, 1});
        // Selecting the image also resets the cursor, so the output below starts at (0, 0) of the
        // front buffer.
        call("_fsetbuffer", {call("_fimagebuffer", {image, 0})});
        call("_fwrite", {str("ab")});
        call("_fprint", {str("cd")});
        // Write leaves the cursor behind "ab" and Print carries on from there, then moves to the
        // start of the next line, 12 pixels down. These checks come before rendered, which resets
        // the cursor.
        EXPECT_EQ(graphicsState().cursorX, 0);
        EXPECT_EQ(graphicsState().cursorY, 12);
        EXPECT_EQ(picture(front(), Rect{0, 0, 60, 12}), rendered("abcd", Rect{0, 0, 60, 12}));
    });
    EXPECT_EQ(lastEvent(events), kEnded);
}

TEST(Console, FirstOutputWithoutGraphicsOpensTheDisplayAndFreesImages) {
    auto events = runProgram([] {
        // Images can be created before the program has set up graphics. The display opened by the
        // first Print is a new one, so this handle is stale afterwards.
        const uint32_t image = call("_fcreateimage", {8, 8, 1});
        EXPECT_FALSE(graphicsState().graphicsSetByProgram);
        call("_fprint", {str("hello")});
        EXPECT_TRUE(graphicsState().graphicsSetByProgram);
        EXPECT_EQ(callInt("_fgraphicswidth"), 400);
        EXPECT_EQ(raised([&] { call("_fimagewidth", {image}); }), "Image does not exist");
    });
    EXPECT_EQ(lastEvent(events), "error Image does not exist");
}

TEST(Console, LocateClampsToTheFrontBufferAndSetBufferResetsTheCursor) {
    auto events = runProgram([] {
        // Both values lie outside the 400 x 300 display. The x of -5 becomes 0, while y stops at
        // 300, the height itself and not the last row, so the cursor may rest just below the
        // picture.
        call("_flocate", {word(-5), 1000});
        EXPECT_EQ(graphicsState().cursorX, 0);
        EXPECT_EQ(graphicsState().cursorY, 300);
        call("_flocate", {50, 60});
        EXPECT_EQ(graphicsState().cursorX, 50);
        call("_fsetbuffer", {call("_fbackbuffer")});
        EXPECT_EQ(graphicsState().cursorX, 0);
        EXPECT_EQ(graphicsState().cursorY, 0);
    });
    EXPECT_EQ(lastEvent(events), kEnded);
}

// Virtual time for the line editor: each sleep moves the clock on and runs
// the actions that have fallen due.
class ScriptedClock final : public platform::Clock {
public:
    uint32_t millisecs() override { return now_.load(); }
    void sleep(int32_t ms) override {
        // A sleep of zero or less leaves the time alone but still runs the actions that are
        // already due.
        if (ms > 0) now_ += static_cast<uint32_t>(ms);
        // Due actions are moved out under the lock and run after it is released. An action that
        // calls at() would otherwise try to take a mutex its own thread already holds.
        std::vector<std::function<void()>> due;
        {
            std::lock_guard lock(mutex_);
            while (!actions_.empty() &&
                   static_cast<int32_t>(actions_.begin()->first - now_.load()) <= 0) {
                due.push_back(std::move(actions_.begin()->second));
                actions_.erase(actions_.begin());
            }
        }
        for (auto& action : due) action();
    }
    // Runs the action at the first sleep that reaches `after` ms from now.
    void at(uint32_t after, std::function<void()> action) {
        std::lock_guard lock(mutex_);
        actions_.emplace(now_.load() + after, std::move(action));
    }

private:
    // This start is 4096 ms short of the point where the 32-bit count returns to zero.
    std::atomic<uint32_t> now_{0xFFFFF000u};  // the editor's timing works across the wrap
    std::mutex mutex_;
    // Several actions may share a due time; a multimap keeps those in the order they were added.
    std::multimap<uint32_t, std::function<void()>> actions_;
};

// Installs the clock for the length of a scope. Declare it after the clock it is given: locals are
// destroyed in reverse order, so the runtime lets go of the clock before the clock itself is gone.
struct UsingClock {
    explicit UsingClock(platform::Clock& clock) { platform::setClock(&clock); }
    ~UsingClock() { platform::setClock(nullptr); }
};

// Fills in the scancode and leaves the key symbol at zero, so these tests work for code that goes
// by scancode. A key pushed down stays held until the matching release is pushed.
void pushKey(SDL_Scancode scancode, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    SDL_PushEvent(&event);
}

// Each key is released before the next goes down and no time passes on the scripted clock in
// between, so none of them is held long enough to repeat.
void type(std::initializer_list<SDL_Scancode> keys) {
    for (SDL_Scancode key : keys) pushKey(key, true), pushKey(key, false);
}

TEST(Console, InputAppliesTheEditingKeys) {
    using K = SDL_Scancode;
    struct Case {
        const char* what;
        std::vector<K> keys;
        const char* result;
    };
    const K a = SDL_SCANCODE_A, b = SDL_SCANCODE_B, c = SDL_SCANCODE_C, x = SDL_SCANCODE_X;
    const K left = SDL_SCANCODE_LEFT, right = SDL_SCANCODE_RIGHT, home = SDL_SCANCODE_HOME,
            end = SDL_SCANCODE_END;
    const K bs = SDL_SCANCODE_BACKSPACE, del = SDL_SCANCODE_DELETE, esc = SDL_SCANCODE_ESCAPE;
    // To follow one through: "a" then Home puts the cursor at 0, where both Lefts stay. "b" goes
    // in front and gives "ba"; End moves to 2, where both Rights stay, and "c" is added to give
    // "bac".
    const Case cases[] = {
        {"typing", {a, b, c}, "abc"},
        {"backspace before the cursor", {a, b, c, left, bs}, "ac"},
        {"backspace at the start does nothing", {a, home, bs, bs}, "a"},
        {"delete at the cursor", {a, b, c, home, del}, "bc"},
        {"delete at the end does nothing", {a, b, del}, "ab"},
        {"insert in the middle", {a, c, left, b}, "abc"},
        {"end after home", {b, c, home, a, end, x}, "abcx"},
        {"left at the start and right at the end stay",
         {a, home, left, left, b, end, right, right, c},
         "bac"},
        {"escape empties the line and editing goes on", {a, b, esc, c}, "c"},
        {"up, down and page keys are dropped",
         {a, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_PAGEUP, SDL_SCANCODE_PAGEDOWN,
          SDL_SCANCODE_INSERT, b},
         "ab"},
    };
    ScriptedClock clock;
    UsingClock using_(clock);
    auto events = runProgram([&] {
        call("_fgraphics", {400, 300, 0, 2});
        for (const Case& test : cases) {
            // The whole line is queued before _finput is called and is read from the queue there.
            // Return has to come last, as it is what completes the line.
            for (K key : test.keys) type({key});
            type({SDL_SCANCODE_RETURN});
            EXPECT_EQ(takeText(call("_finput", {str("? ")})), test.result) << test.what;
        }
        // Each line stays on the screen: prompt and result.
        EXPECT_EQ(graphicsState().cursorY, 12 * static_cast<int32_t>(std::size(cases)));
        // Ten cases of 12 pixels use 120 of the 300 rows, so nothing has scrolled and the first
        // case is still at the top.
        EXPECT_EQ(picture(front(), Rect{0, 0, 60, 12}), rendered("? abc", Rect{0, 0, 60, 12}));
    });
    EXPECT_EQ(lastEvent(events), kEnded);
}

TEST(Console, AHeldKeyRepeatsAfter280MsAndThenEvery40Ms) {
    // Keys are polled every 20 ms: a release just before or after a repeat
    // is due tells when it came.
    const std::pair<uint32_t, const char*> cases[] = {
        {279, "a"}, {301, "aa"}, {339, "aa"}, {341, "aaa"}, {379, "aaa"}, {381, "aaaa"},
    };
    // The expected texts place the repeats at 300, 340 and 380 ms. That is 280 ms and then 40 ms
    // steps, counted from a press first noticed at 20 ms. Releasing at 339 therefore leaves "aa",
    // while 341 is just late enough for "aaa".
    for (const auto& [release, typed] : cases) {
        // A new clock for each case starts at the same time and carries no actions over from the
        // case before.
        ScriptedClock clock;
        UsingClock using_(clock);
        auto events = runProgram([&] {
            call("_fgraphics", {400, 300, 0, 2});
            pushKey(SDL_SCANCODE_A, true);
            // The delay counts from this call, so time spent opening the display does not shift
            // the release.
            clock.at(release, [] { pushKey(SDL_SCANCODE_A, false); });
            // The 30 ms gap is longer than one poll, so the editor sees the key go up before
            // Return arrives. For the 279 case the release is met at 280 and Return, due at 309,
            // at 320.
            clock.at(release + 30, [] { type({SDL_SCANCODE_RETURN}); });
            EXPECT_EQ(takeText(call("_finput", {str("")})), typed)
                << "released after " << release << " ms";
        });
        EXPECT_EQ(lastEvent(events), kEnded);
    }
}

TEST(Console, InputReturnsWhenTheProgramIsAskedToEnd) {
    ScriptedClock clock;
    UsingClock using_(clock);
    bool returned = false;
    auto events = runProgram([&] {
        call("_fgraphics", {400, 300, 0, 2});
        // No Return follows, so the line cannot complete by itself and the request to end is what
        // gets _finput to stop.
        type({SDL_SCANCODE_A});
        // The action runs inside one of the editor's own sleeps, so the request arrives while
        // _finput is waiting.
        clock.at(1000, [] { runtimeGetRuntime()->requestEnd(); });
        const std::string how = raised([] { call("_finput", {str("name: ")}); });
        // Set after raised has returned and checked outside the program. Without it, expectations
        // in a lambda that never got this far would go unnoticed.
        returned = true;
        EXPECT_EQ(how, "(silent end)");
        // The front buffer has its own drawing state back.
        EXPECT_EQ(front().viewport(), front().bounds());
    });
    EXPECT_TRUE(returned);
    // An end on request is silent, so unlike the other tests this one must not find the usual
    // closing event at all.
    EXPECT_EQ(std::count(events.begin(), events.end(), kEnded), 0)
        << "the end came from the request";
}

}  // namespace
}  // namespace trevok::testing
