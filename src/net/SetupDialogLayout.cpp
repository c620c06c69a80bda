/*
 * Turns the display's size into pixel boxes for the dialog's controls, then paints the dialog from
 * those boxes and a view of its state. The frame and scale are settled first, because the control
 * boxes are derived from them. Labels go through the same conversion when drawn, so they stay
 * aligned with the controls at any scale. The set-up dialog tests mouse clicks against these same
 * boxes, so moving one moves both its picture and its clickable area.
 */
#include "net/SetupDialogLayout.h"

#include "graphics/Canvas.h"

#include <algorithm>
#include <cmath>

namespace trevok {

using namespace dialog_colours;

namespace {

constexpr int32_t kUnitsWide = 190;
constexpr int32_t kUnitsHigh = 199;

}  // namespace

// Dialog units become pixels at up to 1.5 per unit, less where the display is small.
SetupDialogLayout SetupDialogLayout::fit(int32_t width, int32_t height, int32_t captionHeight) {
    SetupDialogLayout layout;
    layout.captionHeight = captionHeight;
    // The tightest of the three limits wins: 640x480 with a caption of 22 allows 3.35 across and
    // 2.28 down, so 1.5 holds and the dialog becomes 289 by 324 pixels.
    layout.scale = std::min(
        {1.5, (width - 4) / double(kUnitsWide), (height - captionHeight - 4) / double(kUnitsHigh)});
    // Below half scale the dialog stops shrinking; on a smaller display it overhangs the edges and
    // its centred position can turn negative.
    layout.scale = std::max(layout.scale, 0.5);
    int32_t dialogWidth = static_cast<int32_t>(kUnitsWide * layout.scale) + 4;
    int32_t dialogHeight = static_cast<int32_t>(kUnitsHigh * layout.scale) + captionHeight + 4;
    layout.dialog = {(width - dialogWidth) / 2, (height - dialogHeight) / 2, dialogWidth,
                     dialogHeight};
    layout.caption = {layout.dialog.x + 2, layout.dialog.y + 2, dialogWidth - 4, captionHeight};
    // place() reads the scale, dialog position and caption height, so those must be set before
    // this point.
    layout.connection = layout.place(10, 22, 170, 12);
    // Starts where the connection box ends (22 + 12 = 34) and reaches down over the game list.
    layout.connectionDrop = layout.place(10, 34, 170, 48);
    layout.games = layout.place(10, 53, 170, 82);
    layout.name = layout.place(10, 155, 170, 12);
    layout.create = layout.place(10, 178, 67, 14);
    layout.cancel = layout.place(135, 178, 45, 14);
    return layout;
}

Box SetupDialogLayout::place(int32_t x, int32_t y, int32_t w, int32_t h) const {
    int32_t left = dialog.x + 2, top = dialog.y + 2 + captionHeight;
    // Positions and sizes are rounded separately: at scale 1.5, 67 units become 101 pixels.
    auto at = [&](int32_t units) { return static_cast<int32_t>(std::lround(units * scale)); };
    return {left + at(x), top + at(y), at(w), at(h)};
}

// Unless view.connections is empty, view.connection must be a valid index into it.
void drawSetupDialog(Canvas& c, DialogWidgets& widgets, const SetupDialogLayout& layout,
                     const SetupDialogView& view) {
    c.setViewport(0, 0, c.width(), c.height());
    // The frame: raised, the face, the caption strip.
    const Box& dialog = layout.dialog;
    const Box& caption = layout.caption;
    widgets.raised(dialog);
    c.setColor(kCaption);
    c.rect(caption.x, caption.y, caption.w, caption.h, true);
    widgets.text(caption, caption.x + 4, caption.y + 3, "Start Multiplayer Game", kSelectedText);

    auto label = [&](int32_t x, int32_t y, const char* text, bool on) {
        Box at = layout.place(x, y, 170, 10);
        widgets.text(dialog, at.x, at.y, text, on ? kText : kGreyText);
    };
    label(10, 12, "Connection", true);
    label(10, 43, "Games in progress", view.gamesEnabled);
    label(10, 145, "Name for new game", view.nameEnabled);

    widgets.list(layout.games, view.games, view.chosenGame, view.gamesEnabled,
                 view.focus == DialogControl::Games);

    const Box& name = layout.name;
    widgets.sunken(name, view.nameEnabled ? kWindow : kFace);
    std::string shownName = view.name;
    // The caret goes on a copy, so it never becomes part of the name.
    if (view.focus == DialogControl::Name) shownName += "|";
    widgets.text(name, name.x + 3, name.y + (name.h - widgets.lineHeight()) / 2 + 1, shownName,
                 view.nameEnabled ? kText : kGreyText);

    widgets.button(layout.create, "Create new game", view.createEnabled,
                   view.focus == DialogControl::Create);
    widgets.button(layout.cancel, "Cancel", true, view.focus == DialogControl::Cancel);

    // The connection list last: when open it lies over the game list.
    widgets.dropDown(layout.connection,
                     view.connections.empty()
                         ? std::string()
                         : view.connections[static_cast<size_t>(view.connection)],
                     view.focus == DialogControl::Connection);
    if (view.connectionListOpen)
        widgets.dropDownLines(layout.connectionDrop, view.connections, view.connection);
    c.setViewport(0, 0, c.width(), c.height());
}

}  // namespace trevok
