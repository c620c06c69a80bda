// "Start Multiplayer Game": a modal dialog drawn over the program's picture
// in the application window with the runtime's own canvases and fonts, and
// worked with the runtime's keyboard and mouse (so a replay script drives it
// as it drives a program). Its layout keeps the classic dialog's, in dialog
// units scaled to the display. The program's picture and drawing state come
// back when it ends.
//
// Keys: Tab and Shift+Tab move between the controls that are enabled; Up and
// Down choose in the connection and game lists; Enter creates a game from
// the name field or the create button, joins the chosen game from the game
// list and cancels from the cancel button; Space presses the button that has
// the focus. Escape does nothing. The mouse clicks controls, opens the
// connection list, and a double click on a game joins it.
#include "net/SetupDialog.h"

#include "graphics/Canvas.h"
#include "graphics/Font.h"
#include "graphics/GraphicsState.h"
#include "input/InputSystem.h"
#include "net/DialogWidgets.h"
#include "net/NetGame.h"
#include "net/SavedPicture.h"
#include "net/SetupDialogLayout.h"
#include "platform/os/Clock.h"
#include "platform/window/MessageBox.h"
#include "runtime/Run.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace trevok {

namespace {

using namespace std::chrono_literals;

constexpr int32_t kEndJoined = 1;
constexpr int32_t kEndCreated = 2;
constexpr int32_t kEndCancelled = 0;

constexpr size_t kNameLimit = 259;
constexpr uint32_t kRefreshMillis = 1000;
constexpr uint32_t kDoubleClickMillis = 500;
constexpr int32_t kPollMillis = 20;
// A game that has not answered for this long leaves the list.
constexpr auto kGameForgotten = 3s;
// The first search after choosing the connection waits up to this long
// (real time) for a first answer, so the list does not start empty while
// games are there; with none around it costs this once.
constexpr auto kFirstAnswers = 1000ms;
constexpr std::chrono::milliseconds kJoinWait{10000};

const char* const kNetworkConnection = "Internet (UDP over ENet)";

// Key numbers the dialog answers to.
constexpr int32_t kKeyTab = 15, kKeyEnter = 28, kKeyPadEnter = 156, kKeySpace = 57,
                  kKeyBackspace = 14, kKeyUp = 200, kKeyDown = 208, kKeyLeftShift = 42,
                  kKeyRightShift = 54;

constexpr DialogControl kTabOrder[] = {DialogControl::Connection, DialogControl::Games,
                                       DialogControl::Name, DialogControl::Create,
                                       DialogControl::Cancel};

class SetupDialog {
public:
    SetupDialog(NetGameState& state, RunHost& host, GraphicsDevice& device, InputSystem* input)
        : state_(state),
          host_(host),
          device_(device),
          front_(device.frontBuffer()),
          input_(input) {}
    ~SetupDialog() {
        if (font_) device_.freeFont(font_);
    }

    // The end code; `programEnding` tells whether the window asked the
    // program to end meanwhile.
    int32_t run(bool& programEnding);

private:
    // ---- what the dialog does ----
    void open();
    void reset();
    void chooseConnection(int32_t index);
    bool refreshGames(bool first);
    void createGame();
    void joinChosenGame();
    void end(int32_t code);

    // ---- input ----
    void takeInput();
    void onKey(int32_t key);
    void onClick(int32_t x, int32_t y);
    void moveFocus(bool backwards);
    bool enabled(DialogControl control) const;
    void chooseGame(int32_t index);

    // ---- drawing ----
    void layOut();
    void draw();
    int32_t lineHeight() const { return (font_ ? font_->height() : 12) + 2; }
    std::vector<std::string> gameNames() const;

    NetGameState& state_;
    RunHost& host_;
    GraphicsDevice& device_;
    Canvas& front_;
    InputSystem* input_;
    Font* font_ = nullptr;

    std::vector<std::string> connections_;
    int32_t connection_ = 0;
    bool connectionListOpen_ = false;
    std::unique_ptr<GameSearch> search_;  // the open connection
    std::vector<GameListing> games_;
    int32_t chosenGame_ = -1;
    bool gamesEnabled_ = false, nameEnabled_ = false, createEnabled_ = false;
    std::string name_;
    DialogControl focus_ = DialogControl::Connection;
    bool refreshing_ = false;
    uint32_t lastRefresh_ = 0;
    uint32_t lastClick_ = 0;
    int32_t lastClickedGame_ = -1;
    std::optional<int32_t> result_;
    bool dirty_ = true;

    SetupDialogLayout layout_;
};

int32_t SetupDialog::run(bool& programEnding) {
    programEnding = false;
    front_.lock();
    front_.unlock();
    SavedPicture saved(device_, front_);
    layOut();
    if (input_) {
        if (input_->keyboard()) input_->keyboard()->flush();
        if (input_->mouse()) input_->mouse()->flush();
    }
    open();
    while (!result_) {
        if (dirty_) {
            draw();
            device_.present();
            dirty_ = false;
        }
        if (!host_.delay(kPollMillis)) {
            programEnding = true;
            end(kEndCancelled);
            break;
        }
        if (search_) search_->collect(0ms);
        takeInput();
        if (!result_ && refreshing_ && platform::millisecs() - lastRefresh_ >= kRefreshMillis &&
            !refreshGames(false))
            reset();
    }
    if (input_) {
        if (input_->keyboard()) input_->keyboard()->flush();
        if (input_->mouse()) input_->mouse()->flush();
    }
    return *result_;
}

// ---- what the dialog does ---------------------------------------------------------

// The connection list: "<no connection>" and the network, when a socket for
// finding games can be had at all.
void SetupDialog::open() {
    connections_ = {"<no connection>"};
    if (GameSearch::open({})) connections_.push_back(kNetworkConnection);
    else
        platform::showMessageBox("DirectPlay Error", "Error opening DirectPlay",
                                 platform::BoxButtons::Ok, platform::BoxIcon::Warning);
    reset();
}

void SetupDialog::reset() {
    state_.netGame.reset();
    search_.reset();
    refreshing_ = false;
    connection_ = 0;
    connectionListOpen_ = false;
    gamesEnabled_ = nameEnabled_ = createEnabled_ = false;
    name_.clear();
    games_.clear();
    chosenGame_ = -1;
    if (!enabled(focus_)) focus_ = DialogControl::Connection;
    dirty_ = true;
}

void SetupDialog::chooseConnection(int32_t index) {
    if (index <= 0 || index >= static_cast<int32_t>(connections_.size())) {
        reset();
        return;
    }
    state_.netGame.reset();
    connection_ = index;
    search_ = GameSearch::open(gameSearchTargets());
    if (!search_) {
        platform::showMessageBox("DirPlay Error", "Unable to open " + connections_[index],
                                 platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        reset();
        return;
    }
    if (!refreshGames(true)) {
        reset();
        return;
    }
    nameEnabled_ = createEnabled_ = true;
    dirty_ = true;
}

// Asks for games again and shows those heard lately; the game chosen stays
// chosen while it is listed.
bool SetupDialog::refreshGames(bool first) {
    uint32_t chosenInstance =
        chosenGame_ >= 0 ? games_[static_cast<size_t>(chosenGame_)].instance : 0;
    games_.clear();
    chosenGame_ = -1;
    gamesEnabled_ = true;
    if (!search_ || !search_->ask()) {
        search_.reset();
        platform::showMessageBox("DirPlay Error", "Unable to enumerate sessions",
                                 platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        return false;
    }
    // A lost query is asked again every quarter of the first wait.
    for (int attempt = 0; first && attempt < 4 && search_->heardWithin(kGameForgotten).empty();
         ++attempt) {
        if (attempt > 0) search_->ask();
        search_->collect(kFirstAnswers / 4, true);
    }
    refreshing_ = true;
    lastRefresh_ = platform::millisecs();
    games_ = search_->heardWithin(kGameForgotten);
    for (size_t i = 0; i < games_.size(); ++i)
        if (games_[i].instance == chosenInstance) chosenGame_ = static_cast<int32_t>(i);
    if (games_.empty()) {
        gamesEnabled_ = false;
        if (focus_ == DialogControl::Games) focus_ = DialogControl::Name;
    }
    dirty_ = true;
    return true;
}

void SetupDialog::createGame() {
    if (!search_) return;
    std::string name = name_.substr(0, kNameLimit);
    if (name.empty()) {
        platform::showMessageBox("DirectPlay Request", "Please enter a name for the new game",
                                 platform::BoxButtons::Ok, platform::BoxIcon::None);
        dirty_ = true;
        return;
    }
    state_.netGame = NetGame::host(name, defaultGamePort());
    if (!state_.netGame) {
        platform::showMessageBox("DirPlay Error", "Unable to create new game",
                                 platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        dirty_ = true;
        return;
    }
    end(kEndCreated);
}

void SetupDialog::joinChosenGame() {
    if (!search_ || chosenGame_ < 0 || chosenGame_ >= static_cast<int32_t>(games_.size())) return;
    state_.netGame = NetGame::join(games_[static_cast<size_t>(chosenGame_)], kJoinWait);
    if (!state_.netGame) {
        platform::showMessageBox("DirPlay Error", "Unable to join game", platform::BoxButtons::Ok,
                                 platform::BoxIcon::Warning);
        dirty_ = true;
        return;
    }
    end(kEndJoined);
}

// Created or joined games stay open for the program; anything else closes.
void SetupDialog::end(int32_t code) {
    refreshing_ = false;
    search_.reset();
    if (code == kEndCancelled) state_.netGame.reset();
    result_ = code;
}

// ---- input ------------------------------------------------------------------------

void SetupDialog::takeInput() {
    if (!input_) return;
    if (Keyboard* keyboard = input_->keyboard()) {
        while (!result_) {
            int32_t key = keyboard->nextPress();
            if (key == 0) break;
            onKey(key);
        }
    }
    if (Mouse* mouse = input_->mouse()) {
        while (!result_) {
            int32_t button = mouse->nextPress();
            if (button == 0) break;
            if (button == 1)
                onClick(static_cast<int32_t>(mouse->axis(0)), static_cast<int32_t>(mouse->axis(1)));
        }
    }
}

bool SetupDialog::enabled(DialogControl control) const {
    switch (control) {
        case DialogControl::Connection:
        case DialogControl::Cancel: return true;
        case DialogControl::Games: return gamesEnabled_;
        case DialogControl::Name: return nameEnabled_;
        case DialogControl::Create: return createEnabled_;
    }
    return false;
}

void SetupDialog::moveFocus(bool backwards) {
    auto at = std::find(std::begin(kTabOrder), std::end(kTabOrder), focus_) - std::begin(kTabOrder);
    const auto count = static_cast<long>(std::size(kTabOrder));
    for (long step = 1; step <= count; ++step) {
        long next = ((at + (backwards ? -step : step)) % count + count) % count;
        if (enabled(kTabOrder[next])) {
            focus_ = kTabOrder[next];
            break;
        }
    }
    connectionListOpen_ = false;
    dirty_ = true;
}

void SetupDialog::chooseGame(int32_t index) {
    if (games_.empty()) return;
    chosenGame_ = std::clamp(index, 0, static_cast<int32_t>(games_.size()) - 1);
    dirty_ = true;
}

void SetupDialog::onKey(int32_t key) {
    Keyboard* keyboard = input_->keyboard();
    bool shifted =
        keyboard && (keyboard->isDown(kKeyLeftShift) || keyboard->isDown(kKeyRightShift));
    if (key == kKeyTab) {
        moveFocus(shifted);
        return;
    }
    bool enter = key == kKeyEnter || key == kKeyPadEnter;
    switch (focus_) {
        case DialogControl::Connection:
            if (key == kKeyUp && connection_ > 0) chooseConnection(connection_ - 1);
            if (key == kKeyDown && connection_ + 1 < static_cast<int32_t>(connections_.size()))
                chooseConnection(connection_ + 1);
            break;
        case DialogControl::Games:
            if (key == kKeyUp) chooseGame(chosenGame_ - 1);
            if (key == kKeyDown) chooseGame(chosenGame_ + 1);
            if (enter) joinChosenGame();
            break;
        case DialogControl::Name:
            if (enter) {
                createGame();
            } else if (key == kKeyBackspace) {
                if (!name_.empty()) name_.pop_back();
            } else if (int32_t c = input_->toAscii(key);
                       c >= 32 && c != 127 && name_.size() < kNameLimit) {
                name_ += static_cast<char>(c);
            }
            dirty_ = true;
            break;
        case DialogControl::Create:
            if (enter || key == kKeySpace) createGame();
            break;
        case DialogControl::Cancel:
            if (enter || key == kKeySpace) end(kEndCancelled);
            break;
    }
}

void SetupDialog::onClick(int32_t x, int32_t y) {
    dirty_ = true;
    if (connectionListOpen_) {
        connectionListOpen_ = false;
        if (layout_.connectionDrop.contains(x, y)) {
            int32_t index = (y - layout_.connectionDrop.y - 1) / lineHeight();
            if (index >= 0 && index < static_cast<int32_t>(connections_.size()) &&
                index != connection_)
                chooseConnection(index);
            return;
        }
    }
    if (layout_.connection.contains(x, y)) {
        focus_ = DialogControl::Connection;
        connectionListOpen_ = true;
    } else if (layout_.games.contains(x, y) && gamesEnabled_) {
        focus_ = DialogControl::Games;
        int32_t index = (y - layout_.games.y - 2) / lineHeight();
        if (index < 0 || index >= static_cast<int32_t>(games_.size())) return;
        uint32_t now = platform::millisecs();
        bool doubleClick = index == lastClickedGame_ && now - lastClick_ <= kDoubleClickMillis;
        lastClick_ = now;
        lastClickedGame_ = doubleClick ? -1 : index;
        chooseGame(index);
        if (doubleClick) joinChosenGame();
    } else if (layout_.name.contains(x, y) && nameEnabled_) {
        focus_ = DialogControl::Name;
    } else if (layout_.create.contains(x, y) && createEnabled_) {
        focus_ = DialogControl::Create;
        createGame();
    } else if (layout_.cancel.contains(x, y)) {
        focus_ = DialogControl::Cancel;
        end(kEndCancelled);
    }
}

// ---- drawing ----------------------------------------------------------------------

// The font follows the display's height, within bounds that keep it legible.
void SetupDialog::layOut() {
    int32_t fontPixels =
        std::max(8, static_cast<int32_t>(std::lround(front_.height() / 300.0 * 12)));
    fontPixels = std::min(fontPixels, 16);
    font_ = device_.loadFont("arial", fontPixels, 0);
    Font* shown = font_ ? font_ : device_.defaultFont();
    layout_ =
        SetupDialogLayout::fit(front_.width(), front_.height(), (shown ? shown->height() : 12) + 6);
}

std::vector<std::string> SetupDialog::gameNames() const {
    std::vector<std::string> names;
    for (const GameListing& game : games_) names.push_back(game.name);
    if (names.empty() && search_) names.push_back("<no games found>");
    return names;
}

void SetupDialog::draw() {
    front_.setFont(font_ ? font_ : device_.defaultFont());
    DialogWidgets widgets(front_, lineHeight());
    SetupDialogView view{connections_,  connection_,  connectionListOpen_, gameNames(), chosenGame_,
                         gamesEnabled_, nameEnabled_, createEnabled_,      name_,       focus_};
    drawSetupDialog(front_, widgets, layout_, view);
}

}  // namespace

int32_t runSetupDialog(NetGameState& state, bool& programEnding) {
    programEnding = false;
    RunHost* host = runHost();
    GraphicsState* graphics = runPart<GraphicsState>();
    if (!host || !graphics || !graphics->device) return kEndCancelled;
    SetupDialog dialog(state, *host, *graphics->device, runPart<InputSystem>());
    return dialog.run(programEnding);
}

}  // namespace trevok
