// The set-up dialog's controls drawn in the classic look: raised buttons,
// sunken fields, lists with a chosen line, text clipped to its box.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trevok {

class Canvas;
class Font;

struct Box {
    int32_t x = 0, y = 0, w = 0, h = 0;
    bool contains(int32_t px, int32_t py) const {
        return px >= x && px < x + w && py >= y && py < y + h;
    }
};

namespace dialog_colours {
constexpr uint32_t kFace = 0xFFC0C0C0, kLight = 0xFFFFFFFF, kShadow = 0xFF808080,
                   kDark = 0xFF000000, kCaption = 0xFF000080, kWindow = 0xFFFFFFFF,
                   kText = 0xFF000000, kGreyText = 0xFF808080, kSelection = 0xFF000080,
                   kSelectedText = 0xFFFFFFFF;
}  // namespace dialog_colours

// Draws controls on a canvas in its current font.
class DialogWidgets {
public:
    // `lineHeight`: the height of a line of a list.
    DialogWidgets(Canvas& canvas, int32_t lineHeight) : canvas_(canvas), lineHeight_(lineHeight) {}

    int32_t lineHeight() const { return lineHeight_; }

    void sunken(const Box& box, uint32_t fill);
    // The dialog's own frame: lit above and to the left, dark below and to the right.
    void raised(const Box& box);
    void button(const Box& box, const std::string& label, bool enabled, bool focused);
    // Text at (x, y), cut off at the edges of `clip`.
    void text(const Box& clip, int32_t x, int32_t y, const std::string& text, uint32_t colour);
    // A sunken list of `items`, the `chosen` one highlighted, greyed when not enabled.
    void list(const Box& box, const std::vector<std::string>& items, int32_t chosen, bool enabled,
              bool focused);
    // A closed drop-down list showing `shown`, with its arrow button.
    void dropDown(const Box& box, const std::string& shown, bool focused);
    // The open drop-down's lines, over whatever lies below.
    void dropDownLines(const Box& box, const std::vector<std::string>& items, int32_t chosen);

private:
    // `box` in `outer`, all but its top and left edges in `inner`, and
    // within both edges `fill`.
    void bevel(const Box& box, uint32_t outer, uint32_t inner, uint32_t fill);

    Canvas& canvas_;
    int32_t lineHeight_;
};

}  // namespace trevok
