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
#include "net/NetGame.h"
#include "platform/os/Clock.h"
#include "platform/window/MessageBox.h"
#include "runtime/Run.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace trevok {

namespace {

using namespace std::chrono_literals;

constexpr int32_t kEndJoined = 1;
constexpr int32_t kEndCreated = 2;
constexpr int32_t kEndCancelled = 0;

constexpr int32_t kUnitsWide = 190;
constexpr int32_t kUnitsHigh = 199;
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

constexpr uint32_t kFace = 0xFFC0C0C0, kLight = 0xFFFFFFFF, kShadow = 0xFF808080,
                   kDark = 0xFF000000, kCaption = 0xFF000080, kWindow = 0xFFFFFFFF,
                   kText = 0xFF000000, kGreyText = 0xFF808080, kSelection = 0xFF000080,
                   kSelectedText = 0xFFFFFFFF;

struct Box {
    int32_t x = 0, y = 0, w = 0, h = 0;
    bool contains(int32_t px, int32_t py) const {
        return px >= x && px < x + w && py >= y && py < y + h;
    }
};

// The controls in tab order.
enum class Control { Connection, Games, Name, Create, Cancel };
constexpr Control kTabOrder[] = {Control::Connection, Control::Games, Control::Name,
                                 Control::Create, Control::Cancel};

// The front buffer as the program left it: drawing state and pixels.
class SavedPicture {
public:
    SavedPicture(GraphicsDevice& device, Canvas& front) : device_(device), front_(front) {
        originX_ = front.originX(), originY_ = front.originY();
        handleX_ = front.handleX(), handleY_ = front.handleY();
        viewport_ = front.viewport();
        colour_ = front.colorARGB();
        font_ = front.font();
        front.setOrigin(0, 0);
        front.setHandle(0, 0);
        front.setViewport(0, 0, front.width(), front.height());
        pixels_ = device.createCanvas(front.width(), front.height(), 0);
        if (pixels_) pixels_->blit(0, 0, front, 0, 0, front.width(), front.height(), true);
    }
    ~SavedPicture() {
        front_.setOrigin(0, 0);
        front_.setHandle(0, 0);
        front_.setViewport(0, 0, front_.width(), front_.height());
        if (pixels_) {
            front_.blit(0, 0, *pixels_, 0, 0, front_.width(), front_.height(), true);
            device_.freeCanvas(pixels_);
        }
        front_.setViewport(viewport_.left, viewport_.top, viewport_.width(), viewport_.height());
        front_.setHandle(handleX_, handleY_);
        front_.setOrigin(originX_, originY_);
        front_.setColor(colour_);
        front_.setFont(font_);
        device_.present();
    }
    SavedPicture(const SavedPicture&) = delete;
    SavedPicture& operator=(const SavedPicture&) = delete;

private:
    GraphicsDevice& device_;
    Canvas& front_;
    Canvas* pixels_ = nullptr;
    int32_t originX_ = 0, originY_ = 0, handleX_ = 0, handleY_ = 0;
    Rect viewport_;
    uint32_t colour_ = 0;
    Font* font_ = nullptr;
};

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
    bool enabled(Control control) const;
    void chooseGame(int32_t index);

    // ---- drawing ----
    void layOut();
    Box place(int32_t x, int32_t y, int32_t w, int32_t h) const;
    void draw();
    void drawSunken(const Box& box, uint32_t fill);
    void drawButton(const Box& box, const std::string& label, bool enabledButton, bool focused);
    void drawText(const Box& clip, int32_t x, int32_t y, const std::string& text, uint32_t colour);
    void drawList(const Box& box, const std::vector<std::string>& items, int32_t chosen,
                  bool enabledList, bool focused);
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
    Control focus_ = Control::Connection;
    bool refreshing_ = false;
    uint32_t lastRefresh_ = 0;
    uint32_t lastClick_ = 0;
    int32_t lastClickedGame_ = -1;
    std::optional<int32_t> result_;
    bool dirty_ = true;

    double scale_ = 1.5;
    int32_t captionHeight_ = 0;
    Box dialog_, caption_, connectionBox_, connectionDrop_, gamesBox_, nameBox_, createBox_,
        cancelBox_;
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
    if (!enabled(focus_)) focus_ = Control::Connection;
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
        if (focus_ == Control::Games) focus_ = Control::Name;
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

bool SetupDialog::enabled(Control control) const {
    switch (control) {
        case Control::Connection:
        case Control::Cancel: return true;
        case Control::Games: return gamesEnabled_;
        case Control::Name: return nameEnabled_;
        case Control::Create: return createEnabled_;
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
        case Control::Connection:
            if (key == kKeyUp && connection_ > 0) chooseConnection(connection_ - 1);
            if (key == kKeyDown && connection_ + 1 < static_cast<int32_t>(connections_.size()))
                chooseConnection(connection_ + 1);
            break;
        case Control::Games:
            if (key == kKeyUp) chooseGame(chosenGame_ - 1);
            if (key == kKeyDown) chooseGame(chosenGame_ + 1);
            if (enter) joinChosenGame();
            break;
        case Control::Name:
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
        case Control::Create:
            if (enter || key == kKeySpace) createGame();
            break;
        case Control::Cancel:
            if (enter || key == kKeySpace) end(kEndCancelled);
            break;
    }
}

void SetupDialog::onClick(int32_t x, int32_t y) {
    dirty_ = true;
    if (connectionListOpen_) {
        connectionListOpen_ = false;
        if (connectionDrop_.contains(x, y)) {
            int32_t index = (y - connectionDrop_.y - 1) / lineHeight();
            if (index >= 0 && index < static_cast<int32_t>(connections_.size()) &&
                index != connection_)
                chooseConnection(index);
            return;
        }
    }
    if (connectionBox_.contains(x, y)) {
        focus_ = Control::Connection;
        connectionListOpen_ = true;
    } else if (gamesBox_.contains(x, y) && gamesEnabled_) {
        focus_ = Control::Games;
        int32_t index = (y - gamesBox_.y - 2) / lineHeight();
        if (index < 0 || index >= static_cast<int32_t>(games_.size())) return;
        uint32_t now = platform::millisecs();
        bool doubleClick = index == lastClickedGame_ && now - lastClick_ <= kDoubleClickMillis;
        lastClick_ = now;
        lastClickedGame_ = doubleClick ? -1 : index;
        chooseGame(index);
        if (doubleClick) joinChosenGame();
    } else if (nameBox_.contains(x, y) && nameEnabled_) {
        focus_ = Control::Name;
    } else if (createBox_.contains(x, y) && createEnabled_) {
        focus_ = Control::Create;
        createGame();
    } else if (cancelBox_.contains(x, y)) {
        focus_ = Control::Cancel;
        end(kEndCancelled);
    }
}

// ---- drawing ----------------------------------------------------------------------

// Dialog units become pixels at up to 1.5 per unit, less where the display is small.
void SetupDialog::layOut() {
    int32_t fontPixels =
        std::max(8, static_cast<int32_t>(std::lround(front_.height() / 300.0 * 12)));
    fontPixels = std::min(fontPixels, 16);
    font_ = device_.loadFont("arial", fontPixels, 0);
    Font* shown = font_ ? font_ : device_.defaultFont();
    captionHeight_ = (shown ? shown->height() : 12) + 6;
    scale_ = std::min({1.5, (front_.width() - 4) / double(kUnitsWide),
                       (front_.height() - captionHeight_ - 4) / double(kUnitsHigh)});
    scale_ = std::max(scale_, 0.5);
    int32_t width = static_cast<int32_t>(kUnitsWide * scale_) + 4;
    int32_t height = static_cast<int32_t>(kUnitsHigh * scale_) + captionHeight_ + 4;
    dialog_ = {(front_.width() - width) / 2, (front_.height() - height) / 2, width, height};
    caption_ = {dialog_.x + 2, dialog_.y + 2, width - 4, captionHeight_};
    connectionBox_ = place(10, 22, 170, 12);
    connectionDrop_ = place(10, 34, 170, 48);
    gamesBox_ = place(10, 53, 170, 82);
    nameBox_ = place(10, 155, 170, 12);
    createBox_ = place(10, 178, 67, 14);
    cancelBox_ = place(135, 178, 45, 14);
}

Box SetupDialog::place(int32_t x, int32_t y, int32_t w, int32_t h) const {
    int32_t left = dialog_.x + 2, top = dialog_.y + 2 + captionHeight_;
    auto at = [&](int32_t units) { return static_cast<int32_t>(std::lround(units * scale_)); };
    return {left + at(x), top + at(y), at(w), at(h)};
}

std::vector<std::string> SetupDialog::gameNames() const {
    std::vector<std::string> names;
    for (const GameListing& game : games_) names.push_back(game.name);
    if (names.empty() && search_) names.push_back("<no games found>");
    return names;
}

void SetupDialog::draw() {
    Canvas& c = front_;
    c.setFont(font_ ? font_ : device_.defaultFont());
    c.setViewport(0, 0, c.width(), c.height());
    // The frame: raised, the face, the caption strip.
    c.setColor(kLight);
    c.rect(dialog_.x, dialog_.y, dialog_.w, dialog_.h, true);
    c.setColor(kDark);
    c.rect(dialog_.x + 1, dialog_.y + 1, dialog_.w - 1, dialog_.h - 1, true);
    c.setColor(kFace);
    c.rect(dialog_.x + 1, dialog_.y + 1, dialog_.w - 2, dialog_.h - 2, true);
    c.setColor(kCaption);
    c.rect(caption_.x, caption_.y, caption_.w, caption_.h, true);
    drawText(caption_, caption_.x + 4, caption_.y + 3, "Start Multiplayer Game", kSelectedText);

    Box whole = dialog_;
    auto label = [&](int32_t x, int32_t y, const char* text, bool on) {
        Box at = place(x, y, 170, 10);
        drawText(whole, at.x, at.y, text, on ? kText : kGreyText);
    };
    label(10, 12, "Connection", true);
    label(10, 43, "Games in progress", gamesEnabled_);
    label(10, 145, "Name for new game", nameEnabled_);

    drawList(gamesBox_, gameNames(), chosenGame_, gamesEnabled_, focus_ == Control::Games);

    drawSunken(nameBox_, nameEnabled_ ? kWindow : kFace);
    std::string shownName = name_;
    if (focus_ == Control::Name) shownName += "|";
    drawText(nameBox_, nameBox_.x + 3, nameBox_.y + (nameBox_.h - lineHeight()) / 2 + 1, shownName,
             nameEnabled_ ? kText : kGreyText);

    drawButton(createBox_, "Create new game", createEnabled_, focus_ == Control::Create);
    drawButton(cancelBox_, "Cancel", true, focus_ == Control::Cancel);

    // The connection list last: when open it lies over the game list.
    drawSunken(connectionBox_, kWindow);
    int32_t arrowWidth = connectionBox_.h;
    Box arrow{connectionBox_.x + connectionBox_.w - arrowWidth, connectionBox_.y, arrowWidth,
              connectionBox_.h};
    drawButton(arrow, "v", true, false);
    Box textArea{connectionBox_.x + 2, connectionBox_.y + 2, connectionBox_.w - arrowWidth - 4,
                 connectionBox_.h - 4};
    if (focus_ == Control::Connection) {
        c.setColor(kSelection);
        c.rect(textArea.x, textArea.y, textArea.w, textArea.h, true);
    }
    drawText(textArea, textArea.x + 2, connectionBox_.y + (connectionBox_.h - lineHeight()) / 2 + 1,
             connections_.empty() ? std::string() : connections_[static_cast<size_t>(connection_)],
             focus_ == Control::Connection ? kSelectedText : kText);
    if (connectionListOpen_) {
        Box drop{connectionDrop_.x, connectionDrop_.y, connectionDrop_.w,
                 std::min(connectionDrop_.h,
                          static_cast<int32_t>(connections_.size()) * lineHeight() + 2)};
        c.setColor(kDark);
        c.rect(drop.x, drop.y, drop.w, drop.h, false);
        c.setColor(kWindow);
        c.rect(drop.x + 1, drop.y + 1, drop.w - 2, drop.h - 2, true);
        for (size_t i = 0; i < connections_.size(); ++i) {
            int32_t y = drop.y + 1 + static_cast<int32_t>(i) * lineHeight();
            bool chosen = static_cast<int32_t>(i) == connection_;
            if (chosen) {
                c.setColor(kSelection);
                c.rect(drop.x + 1, y, drop.w - 2, lineHeight(), true);
            }
            drawText(drop, drop.x + 3, y + 1, connections_[i], chosen ? kSelectedText : kText);
        }
    }
    c.setViewport(0, 0, c.width(), c.height());
}

void SetupDialog::drawSunken(const Box& box, uint32_t fill) {
    Canvas& c = front_;
    c.setColor(kShadow);
    c.rect(box.x, box.y, box.w, box.h, true);
    c.setColor(kLight);
    c.rect(box.x + 1, box.y + 1, box.w - 1, box.h - 1, true);
    c.setColor(fill);
    c.rect(box.x + 1, box.y + 1, box.w - 2, box.h - 2, true);
}

void SetupDialog::drawButton(const Box& box, const std::string& label, bool enabledButton,
                             bool focused) {
    Canvas& c = front_;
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
    drawText(box, box.x + (box.w - textWidth) / 2, box.y + (box.h - textHeight) / 2, label,
             enabledButton ? kText : kGreyText);
    if (focused) {
        c.setColor(kDark);
        c.rect(box.x + 3, box.y + 3, box.w - 7, box.h - 7, false);
    }
}

void SetupDialog::drawText(const Box& clip, int32_t x, int32_t y, const std::string& text,
                           uint32_t colour) {
    Canvas& c = front_;
    c.setViewport(clip.x, clip.y, clip.w, clip.h);
    c.setColor(colour);
    c.text(x, y, text);
    c.setViewport(0, 0, c.width(), c.height());
}

void SetupDialog::drawList(const Box& box, const std::vector<std::string>& items, int32_t chosen,
                           bool enabledList, bool focused) {
    Canvas& c = front_;
    drawSunken(box, kWindow);
    Box inside{box.x + 2, box.y + 2, box.w - 4, box.h - 4};
    for (size_t i = 0; i < items.size(); ++i) {
        int32_t y = inside.y + static_cast<int32_t>(i) * lineHeight();
        if (y >= inside.y + inside.h) break;
        bool isChosen = static_cast<int32_t>(i) == chosen;
        if (isChosen) {
            c.setViewport(inside.x, inside.y, inside.w, inside.h);
            c.setColor(kSelection);
            c.rect(inside.x, y, inside.w, lineHeight(), true);
            c.setViewport(0, 0, c.width(), c.height());
        }
        drawText(inside, inside.x + 2, y + 1, items[i],
                 !enabledList ? kGreyText
                 : isChosen   ? kSelectedText
                              : kText);
    }
    if (focused) {
        c.setColor(kDark);
        c.rect(inside.x, inside.y, inside.w, inside.h, false);
    }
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
