// The console: Write, Print, Locate and the Input line editor. Console
// output always goes to the front buffer, whatever buffer is current, at a
// text cursor that belongs to the module; lines that no longer fit scroll
// the picture up.
#include "graphics/Font.h"
#include "graphics/GraphicsState.h"
#include "input/InputSystem.h"
#include "language/String.h"
#include "platform/os/Clock.h"
#include "runtime/Errors.h"
#include "runtime/Run.h"

#include <algorithm>

namespace trevok {

namespace {
GraphicsState& gs() { return graphicsState(); }

int32_t fontHeight() { return gs().currentFont ? gs().currentFont->height() : 0; }
int32_t widthOf(std::string_view s) {
    return gs().currentFont ? gs().currentFont->stringWidth(s) : 0;
}

// The front buffer's drawing state while a console command borrows it.
class ConsoleSession {
public:
    ConsoleSession() {
        // The first console output in a program that never chose a display
        // opens the default one as if the program had.
        if (!gs().graphicsSetByProgram) cmd::Graphics(400, 300, 0, 2);
        front_ = &currentDevice().frontBuffer();
        Canvas& f = *front_;
        f.lock();
        f.unlock();
        originX_ = f.originX(), originY_ = f.originY();
        handleX_ = f.handleX(), handleY_ = f.handleY();
        viewport_ = f.viewport();
        f.setOrigin(0, 0);
        f.setHandle(0, 0);
        f.setViewport(0, 0, f.width(), f.height());
        if (&f != gs().currentBuffer) {
            f.setFont(gs().currentFont);
            f.setColor(gs().currentColor);
        }
        scroll();
    }
    ~ConsoleSession() { restore(); }
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

    Canvas& front() { return *front_; }

    // Gives the front buffer back and ends the program if it must end.
    void finish() {
        restore();
        idleOrEnd();
    }

private:
    // A line that would reach below the buffer moves the picture up.
    void scroll() {
        Canvas& f = *front_;
        const int32_t fh = fontHeight();
        const int32_t excess = gs().cursorY + fh - f.height();
        if (excess <= 0) return;
        gs().cursorY = f.height() - fh;
        f.blit(0, 0, f, 0, excess, f.width(), f.height() - excess, true);
        f.setColor(gs().currentClsColor);
        f.rect(0, f.height() - excess, f.width(), excess, true);
        f.setColor(gs().currentColor);
    }

    void restore() {
        if (restored_) return;
        restored_ = true;
        Canvas& f = *front_;
        f.setViewport(viewport_.left, viewport_.top, viewport_.width(), viewport_.height());
        f.setHandle(handleX_, handleY_);
        f.setOrigin(originX_, originY_);
        if (&f == gs().currentBuffer) f.setColor(gs().currentColor);
    }

    Canvas* front_ = nullptr;
    int32_t originX_ = 0, originY_ = 0, handleX_ = 0, handleY_ = 0;
    Rect viewport_;
    bool restored_ = false;
};

// The line buffer of Input: its top strip keeps the line as it looked
// before editing, the bottom strip is where the edited line is composed.
Canvas* lineBuffer(Canvas& front, int32_t fh) {
    GraphicsDevice& device = currentDevice();
    Canvas*& k = gs().consoleCanvas;
    if (k && k->width() >= front.width() && k->height() >= 2 * fh) return k;
    device.freeCanvas(k);
    k = device.createCanvas(front.width(), 2 * fh, 0);
    return k;
}

constexpr int32_t kBlinkPhase = 320;
constexpr int32_t kRepeatDelay = 280;
constexpr int32_t kRepeatInterval = 40;
constexpr int32_t kPollInterval = 20;

// The line editor's state and its wait for the next character.
class LineEditor {
public:
    LineEditor(RunHost& host, Canvas& front, Canvas& line, int32_t fh)
        : host_(host), front_(front), line_(line), fh_(fh) {}

    std::string edit() {
        // The line is drawn once more after the last key, so the cursor
        // does not stay on the screen.
        for (;;) {
            const int32_t c = nextCharacter();
            if (c == 0) text_.clear();
            else if (c != 13) apply(c);
            redraw();
            if (c == 0 || c == 13) return text_;
        }
    }

private:
    int32_t cursorLeft() const {
        return gs().cursorX + widthOf(std::string_view(text_).substr(0, pos_));
    }
    int32_t cursorWidth() const {
        return pos_ < text_.size() ? gs().currentFont->charWidth(text_[pos_]) : widthOf("X");
    }

    // Blinks the cursor until a key types a character (or repeats one);
    // 0 when the program is ending.
    int32_t nextCharacter() {
        const int32_t cx = cursorLeft(), cw = cursorWidth();
        const uint32_t start = platform::millisecs();
        int32_t shown = -1;
        if (!host_.idle()) return 0;
        InputSystem* input = runPart<InputSystem>();
        Keyboard* keyboard = input ? input->keyboard() : nullptr;
        for (;;) {
            const uint32_t now = platform::millisecs();
            const int32_t phase = static_cast<int32_t>((now - start) / kBlinkPhase);
            if (phase != shown) {
                shown = phase;
                showCursor(cx, cw, phase % 2 == 0);
            }
            if (keyboard) {
                const int32_t key = keyboard->nextPress();
                if (key != 0 && input->toAscii(key) != 0) {
                    held_ = key;
                    repeatDelay_ = kRepeatDelay;
                    last_ = now;
                    return input->toAscii(key);
                }
                if (held_ != 0) {
                    if (keyboard->isDown(held_)) {
                        if (static_cast<int32_t>(now - last_) > repeatDelay_ &&
                            input->toAscii(held_) != 0) {
                            last_ += static_cast<uint32_t>(repeatDelay_);
                            repeatDelay_ = kRepeatInterval;
                            return input->toAscii(held_);
                        }
                    } else {
                        held_ = 0;
                    }
                }
            }
            if (!host_.delay(kPollInterval)) return 0;
        }
    }

    // Cursor on: the spot inverted from the clear colour, the character in
    // the clear colour. Off: the spot as the line looked, the character in
    // the drawing colour.
    void showCursor(int32_t cx, int32_t cw, bool on) {
        uint32_t characterColour = gs().currentColor;
        if (on) {
            front_.setColor(gs().currentClsColor ^ 0xFFFFFFu);
            front_.rect(cx, gs().cursorY, cw, fh_, true);
            characterColour = gs().currentClsColor;
        } else {
            front_.blit(cx, gs().cursorY, line_, cx, 0, cw, fh_, true);
        }
        front_.setColor(characterColour);
        if (pos_ < text_.size())
            front_.text(cx, gs().cursorY, std::string_view(text_).substr(pos_, 1));
    }

    void apply(int32_t c) {
        switch (c) {
            case 27: text_.clear(), pos_ = 0; break;
            case 30:
                if (pos_ < text_.size()) ++pos_;
                break;
            case 31:
                if (pos_ > 0) --pos_;
                break;
            case 8:
                if (pos_ > 0) text_.erase(--pos_, 1);
                break;
            case 1: pos_ = 0; break;
            case 2: pos_ = text_.size(); break;
            case 4:
                if (pos_ < text_.size()) text_.erase(pos_, 1);
                break;
            default:
                if (gs().currentFont->hasGlyph(c)) text_.insert(pos_++, 1, static_cast<char>(c));
        }
    }

    void redraw() {
        const int32_t width = front_.width();
        line_.blit(0, fh_, line_, 0, 0, width, fh_, true);
        line_.text(gs().cursorX, fh_, text_);
        front_.blit(0, gs().cursorY, line_, 0, fh_, width, fh_, true);
    }

    RunHost& host_;
    Canvas& front_;
    Canvas& line_;
    int32_t fh_;
    std::string text_;
    size_t pos_ = 0;
    int32_t held_ = 0;
    int32_t repeatDelay_ = kRepeatDelay;
    uint32_t last_ = 0;
};
}  // namespace

namespace cmd {

void Write(trString* string) {
    const std::string s = stringTake(string);
    ConsoleSession console;
    console.front().text(gs().cursorX, gs().cursorY, s);
    gs().cursorX += widthOf(s);
    console.finish();
}

void Print(trString* string) {
    const std::string s = stringTake(string);
    ConsoleSession console;
    console.front().text(gs().cursorX, gs().cursorY, s);
    gs().cursorX = 0;
    gs().cursorY += fontHeight();
    console.finish();
}

void Locate(int32_t x, int32_t y) {
    GraphicsDevice& device = currentDevice();
    const int32_t width = device.frontBuffer().width(), height = device.frontBuffer().height();
    gs().cursorX = std::clamp(x, 0, width);
    gs().cursorY = std::clamp(y, 0, height);
}

trString* Input(trString* prompt) {
    const std::string shownPrompt = stringTake(prompt);
    RunHost* host = runHost();
    if (!host) raiseSilent();
    ConsoleSession console;
    Canvas& front = console.front();
    const int32_t fh = fontHeight();
    Canvas* line = gs().currentFont ? lineBuffer(front, fh) : nullptr;
    if (!line) {
        console.finish();
        return stringNew();
    }
    front.text(gs().cursorX, gs().cursorY, shownPrompt);
    gs().cursorX += widthOf(shownPrompt);
    line->setFont(gs().currentFont);
    line->setColor(gs().currentColor);
    line->blit(0, 0, front, 0, gs().cursorY, front.width(), fh, true);
    std::string typed = LineEditor(*host, front, *line, fh).edit();
    gs().cursorX = 0;
    gs().cursorY += fh;
    console.finish();
    return stringAdopt(std::move(typed));
}

}  // namespace cmd

void console_register(RegisterSymbolFn reg) {
    reg("Write$string", handler<&cmd::Write>());
    reg("Print$string=\"\"", handler<&cmd::Print>());
    reg("$Input$prompt=\"\"", handler<&cmd::Input>());
    reg("Locate%x%y", handler<&cmd::Locate>());
}

}  // namespace trevok
