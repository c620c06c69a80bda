// Font and text commands: LoadFont, SetFont, FreeFont, the measures, Text,
// and the pointer's visibility.
#include "graphics/Font.h"
#include "graphics/GraphicsState.h"
#include "language/String.h"
#include "runtime/Errors.h"
#include "runtime/Run.h"

namespace trevok {

namespace {
GraphicsState& gs() { return graphicsState(); }

// A font handle of the display. A stale one raises its text in every mode:
// it is never followed into freed memory.
Font& checkFont(uint32_t handle) {
    // The handle is looked up afresh on each use, so the pointer is followed only after the null
    // test.
    Font* font = currentDevice().findFont(handle);
    if (!font) raise("Font does not exist");
    return *font;
}
}  // namespace

namespace cmd {

// The three flags count as set for any non-zero value and are merged into one style mask. A font
// that cannot be loaded gives handle 0.
uint32_t LoadFont(trString* fontname, int32_t height, int32_t bold, int32_t italic,
                  int32_t underline) {
    const std::string name = stringTake(fontname);
    const int32_t style = (bold ? Font::kBold : 0) | (italic ? Font::kItalic : 0) |
                          (underline ? Font::kUnderline : 0);
    Font* font = currentDevice().loadFont(name, height, style);
    return font ? font->handle() : 0;
}

void SetFont(uint32_t font) {
    // The check comes first, so a stale handle changes nothing. The font is then stored twice: the
    // measuring commands read gs().currentFont, while Text hands its buffer no font and relies on
    // the one set there.
    Font& chosen = checkFont(font);
    gs().currentFont = &chosen;
    currentBuffer().setFont(&chosen);
}

void FreeFont(uint32_t font) {
    GraphicsDevice& device = currentDevice();
    Font* freed = device.findFont(font);
    // A stale handle is an error only with debug checks on; otherwise the command does nothing.
    if (!freed) {
        if (debugChecksEnabled()) raise("Font does not exist");
        return;
    }
    // If the font in use is the one being freed, the state and the current buffer change to the
    // default font before freeFont runs.
    if (freed == gs().currentFont) {
        gs().currentFont = device.defaultFont();
        currentBuffer().setFont(gs().currentFont);
    }
    device.freeFont(freed);
}

// Gives 0 while no font is current, as do the other measures.
int32_t FontWidth() {
    currentDevice();
    return gs().currentFont ? gs().currentFont->maxCharWidth() : 0;
}

int32_t FontHeight() {
    currentDevice();
    return gs().currentFont ? gs().currentFont->height() : 0;
}

int32_t StringWidth(trString* string) {
    const std::string text = stringTake(string);
    currentDevice();
    return gs().currentFont ? gs().currentFont->stringWidth(text) : 0;
}

// The height does not depend on the text, so the string is only released.
int32_t StringHeight(trString* string) {
    stringRelease(string);
    return FontHeight();
}

void Text(int32_t x, int32_t y, trString* text, int32_t centreX, int32_t centreY) {
    const std::string s = stringTake(text);
    Canvas& buffer = currentBuffer();
    if (Font* font = gs().currentFont) {
        // Integer halves: text 51 wide centred at x = 100 starts at 100 - 25 = 75. Without a
        // current font the position is used as given.
        if (centreX) x -= font->stringWidth(s) / 2;
        if (centreY) y -= font->height() / 2;
    }
    buffer.text(x, y, s);
}

void ShowPointer() {
    if (RunHost* host = runHost()) host->setPointerVisible(true);
}

// RuntimeHost remembers the wish even with no display open, and subsystemOpened applies it once a
// windowed one appears.
void HidePointer() {
    if (RunHost* host = runHost()) host->setPointerVisible(false);
}

}  // namespace cmd

void text_register(RegisterSymbolFn reg) {
    // The parameters are listed in the order the function takes them, so the two must change
    // together. Commands that return a value start with a percent sign.
    reg("%LoadFont$fontname%height=12%bold=0%italic=0%underline=0", handler<&cmd::LoadFont>());
    reg("SetFont%font", handler<&cmd::SetFont>());
    reg("FreeFont%font", handler<&cmd::FreeFont>());
    reg("%FontWidth", handler<&cmd::FontWidth>());
    reg("%FontHeight", handler<&cmd::FontHeight>());
    reg("%StringWidth$string", handler<&cmd::StringWidth>());
    reg("%StringHeight$string", handler<&cmd::StringHeight>());
    reg("Text%x%y$text%centre_x=0%centre_y=0", handler<&cmd::Text>());
    reg("ShowPointer", handler<&cmd::ShowPointer>());
    reg("HidePointer", handler<&cmd::HidePointer>());
}

}  // namespace trevok
