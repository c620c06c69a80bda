/*
 * Paints the set-up dialog's controls from plain filled rectangles and clipped text, straight onto
 * the canvas. Edges come from overpainting: a larger rectangle goes down first and a smaller one
 * leaves a strip of it showing, so the order of the calls matters. The composite controls are
 * built from the simple ones, and text goes through one method that narrows the viewport and then
 * opens it to the whole canvas again. Nothing is remembered between calls; the caller passes the
 * chosen line and the focus each time.
 */
#include "net/DialogWidgets.h"

#include "graphics/Canvas.h"
#include "graphics/Font.h"

#include <algorithm>

namespace trevok {

using namespace dialog_colours;

// For a box of 100 by 20, `outer` stays visible in column 0 and row 0, `inner` in column 99 and
// row 19, and `fill` takes the 98 by 18 between them.
void DialogWidgets::bevel(const Box& box, uint32_t outer, uint32_t inner, uint32_t fill) {
    Canvas& c = canvas_;
    c.setColor(outer);
    c.rect(box.x, box.y, box.w, box.h, true);
    c.setColor(inner);
    c.rect(box.x + 1, box.y + 1, box.w - 1, box.h - 1, true);
    c.setColor(fill);
    c.rect(box.x + 1, box.y + 1, box.w - 2, box.h - 2, true);
}

void DialogWidgets::sunken(const Box& box, uint32_t fill) { bevel(box, kShadow, kLight, fill); }

void DialogWidgets::raised(const Box& box) { bevel(box, kLight, kDark, kFace); }

// Four layers, each leaving one edge of the last: in a button 100 wide, light shows in column 0,
// the face in 1 to 97, shadow in 98 and dark in 99.
void DialogWidgets::button(const Box& box, const std::string& label, bool enabled, bool focused) {
    Canvas& c = canvas_;
    c.setColor(kDark);
    c.rect(box.x, box.y, box.w, box.h, true);
    c.setColor(kLight);
    c.rect(box.x, box.y, box.w - 1, box.h - 1, true);
    c.setColor(kShadow);
    c.rect(box.x + 1, box.y + 1, box.w - 2, box.h - 2, true);
    c.setColor(kFace);
    c.rect(box.x + 1, box.y + 1, box.w - 3, box.h - 3, true);
    Font* font = c.font();
    int32_t textWidth = font ? font->stringWidth(label) : 0;
    int32_t textHeight = font ? font->height() : 0;
    // Centred: a label 30 wide in a box of 80 starts 25 in. A wider label gets a negative offset
    // and loses its ends to the clip.
    text(box, box.x + (box.w - textWidth) / 2, box.y + (box.h - textHeight) / 2, label,
         enabled ? kText : kGreyText);
    if (focused) {
        c.setColor(kDark);
        c.rect(box.x + 3, box.y + 3, box.w - 7, box.h - 7, false);
    }
}

void DialogWidgets::text(const Box& clip, int32_t x, int32_t y, const std::string& text,
                         uint32_t colour) {
    Canvas& c = canvas_;
    c.setViewport(clip.x, clip.y, clip.w, clip.h);
    c.setColor(colour);
    c.text(x, y, text);
    // The viewport goes back to the whole canvas, not to what it was before, so a caller with its
    // own viewport must set it again.
    c.setViewport(0, 0, c.width(), c.height());
}

void DialogWidgets::list(const Box& box, const std::vector<std::string>& items, int32_t chosen,
                         bool enabled, bool focused) {
    Canvas& c = canvas_;
    sunken(box, kWindow);
    Box inside{box.x + 2, box.y + 2, box.w - 4, box.h - 4};
    for (size_t i = 0; i < items.size(); ++i) {
        int32_t y = inside.y + static_cast<int32_t>(i) * lineHeight();
        // Lines are drawn from the first item down, without scrolling. With 60 pixels inside and
        // lines of 16, the fourth starts at 48 and is cut off; the fifth would start at 64 and
        // ends the loop.
        if (y >= inside.y + inside.h) break;
        // A `chosen` outside the list, such as -1, highlights nothing.
        bool isChosen = static_cast<int32_t>(i) == chosen;
        if (isChosen) {
            c.setViewport(inside.x, inside.y, inside.w, inside.h);
            c.setColor(kSelection);
            c.rect(inside.x, y, inside.w, lineHeight(), true);
            c.setViewport(0, 0, c.width(), c.height());
        }
        text(inside, inside.x + 2, y + 1, items[i],
             !enabled   ? kGreyText
             : isChosen ? kSelectedText
                        : kText);
    }
    if (focused) {
        c.setColor(kDark);
        c.rect(inside.x, inside.y, inside.w, inside.h, false);
    }
}

void DialogWidgets::dropDown(const Box& box, const std::string& shown, bool focused) {
    Canvas& c = canvas_;
    sunken(box, kWindow);
    // The arrow button is a square as high as the box: at 120 by 20 it takes the last 20 columns
    // and leaves a text area 96 wide.
    int32_t arrowWidth = box.h;
    Box arrow{box.x + box.w - arrowWidth, box.y, arrowWidth, box.h};
    button(arrow, "v", true, false);
    Box textArea{box.x + 2, box.y + 2, box.w - arrowWidth - 4, box.h - 4};
    if (focused) {
        c.setColor(kSelection);
        c.rect(textArea.x, textArea.y, textArea.w, textArea.h, true);
    }
    text(textArea, textArea.x + 2, box.y + (box.h - lineHeight()) / 2 + 1, shown,
         focused ? kSelectedText : kText);
}

void DialogWidgets::dropDownLines(const Box& box, const std::vector<std::string>& items,
                                  int32_t chosen) {
    Canvas& c = canvas_;
    // `box.h` is the most the list may take; five items of 16 need 82, the 2 being the frame's top
    // and bottom lines.
    Box drop{box.x, box.y, box.w,
             std::min(box.h, static_cast<int32_t>(items.size()) * lineHeight() + 2)};
    c.setColor(kDark);
    c.rect(drop.x, drop.y, drop.w, drop.h, false);
    c.setColor(kWindow);
    c.rect(drop.x + 1, drop.y + 1, drop.w - 2, drop.h - 2, true);
    for (size_t i = 0; i < items.size(); ++i) {
        int32_t y = drop.y + 1 + static_cast<int32_t>(i) * lineHeight();
        bool isChosen = static_cast<int32_t>(i) == chosen;
        if (isChosen) {
            c.setColor(kSelection);
            c.rect(drop.x + 1, y, drop.w - 2, lineHeight(), true);
        }
        text(drop, drop.x + 3, y + 1, items[i], isChosen ? kSelectedText : kText);
    }
}

}  // namespace trevok
