// Where the set-up dialog's controls lie: the classic dialog's layout in
// dialog units, scaled to the display, and the dialog drawn from it.
#pragma once

#include "net/DialogWidgets.h"

#include <cstdint>
#include <string>
#include <vector>

namespace trevok {

// The controls in tab order.
enum class DialogControl { Connection, Games, Name, Create, Cancel };

struct SetupDialogLayout {
    // Centred on a display of `width` x `height` pixels, under a caption
    // strip `captionHeight` pixels high.
    static SetupDialogLayout fit(int32_t width, int32_t height, int32_t captionHeight);

    // A box given in dialog units from the top left of the client area.
    Box place(int32_t x, int32_t y, int32_t w, int32_t h) const;

    double scale = 1.5;  // pixels per dialog unit
    int32_t captionHeight = 0;
    Box dialog, caption, connection, connectionDrop, games, name, create, cancel;
};

// What the dialog shows at a moment.
struct SetupDialogView {
    std::vector<std::string> connections;
    int32_t connection = 0;
    bool connectionListOpen = false;
    std::vector<std::string> games;
    int32_t chosenGame = -1;
    bool gamesEnabled = false, nameEnabled = false, createEnabled = false;
    std::string name;
    DialogControl focus = DialogControl::Connection;
};

// Draws the whole dialog (the canvas's font already chosen).
void drawSetupDialog(Canvas& canvas, DialogWidgets& widgets, const SetupDialogLayout& layout,
                     const SetupDialogView& view);

}  // namespace trevok
