/*
 * Owns an SDL window and turns SDL's event queue into WindowEvent values. create starts the video
 * and event subsystems and registers the private event type; the destructor gives the subsystems
 * back. pollEvent and waitEvent take events off the queue and pass them through translate, which
 * may drop one, while closeOrMessagePending only looks. The queue and the private event type
 * belong to the process rather than to one window, so postPrivateMessage needs no instance.
 */
#include "platform/window/Window.h"

#include "platform/input/KeyMap.h"

#include <SDL.h>

#include <atomic>

namespace trevok::platform {

namespace {
// 0 means not registered yet; SDL hands out user event types far above it.
std::atomic<uint32_t> privateEventType{0};

// Registers the type on first use. If two threads race here, the exchange keeps the first number
// stored and both reload it, so posting and reading agree on one type.
uint32_t privateType() {
    uint32_t type = privateEventType.load();
    if (type == 0) {
        uint32_t registered = SDL_RegisterEvents(1);
        uint32_t expected = 0;
        privateEventType.compare_exchange_strong(expected, registered);
        type = privateEventType.load();
    }
    return type;
}

// SDL's mask has middle as its second bit and right as its third, the reverse of the order wanted
// here, so it cannot be copied: right alone is 4 in SDL and becomes 2.
uint32_t heldButtons() {
    uint32_t state = SDL_GetMouseState(nullptr, nullptr);
    uint32_t held = 0;
    if (state & SDL_BUTTON(SDL_BUTTON_LEFT)) held |= 1;
    if (state & SDL_BUTTON(SDL_BUTTON_RIGHT)) held |= 2;
    if (state & SDL_BUTTON(SDL_BUTTON_MIDDLE)) held |= 4;
    return held;
}

// SDL numbers middle 2 and right 3, so the two swap. Other buttons give 0, which makes translate
// drop the event.
int32_t runtimeButton(uint8_t sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return 1;
        case SDL_BUTTON_RIGHT: return 2;
        case SDL_BUTTON_MIDDLE: return 3;
        default: return 0;
    }
}
}  // namespace

std::unique_ptr<AppWindow> AppWindow::create(const std::string& title, bool topmost) {
    // Closing the window is the program's decision (close prompt), so SDL must
    // not add a quit event of its own after the window's close event; a quit
    // event then only comes from a signal and is treated as a close request.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return nullptr;
    privateType();
    uint32_t flags = SDL_WINDOW_HIDDEN;
    if (topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    SDL_Window* window = SDL_CreateWindow(title.c_str(), 0, 0, 1, 1, flags);
    if (!window) {
        // Balances the successful SDL_InitSubSystem above, since SDL counts the users of each
        // subsystem.
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return nullptr;
    }
    // Throws away what making the window queued, so the first poll starts from an empty queue.
    // Anything else waiting goes too, private messages included.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    return std::unique_ptr<AppWindow>(new AppWindow(window));
}

// SDL keeps one message per thread and later SDL calls may replace it, so read it on the creating
// thread right after create returns null.
std::string AppWindow::lastError() { return SDL_GetError(); }

AppWindow::~AppWindow() {
    SDL_DestroyWindow(window_);
    // Drops events still queued for the destroyed window, which another user of the subsystem
    // could otherwise receive.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void AppWindow::setTitle(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

std::string AppWindow::title() const { return SDL_GetWindowTitle(window_); }

bool AppWindow::closeOrMessagePending(int32_t number) {
    // SDL_PeepEvents does not collect new input itself, so without this a fresh close click would
    // go unseen.
    SDL_PumpEvents();
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return true;
    SDL_Event events[64];
    // Asking for one type at a time keeps mouse and key events from filling the array.
    int count = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < count; ++i)
        if (events[i].window.event == SDL_WINDOWEVENT_CLOSE) return true;
    uint32_t type = privateType();
    count = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, type, type);
    for (int i = 0; i < count; ++i)
        if (events[i].user.code == number) return true;
    return false;
}

// Dropped events are skipped, so false really means an empty queue. Use event only after true: a
// dropped one may have written to it.
bool AppWindow::pollEvent(WindowEvent& event) {
    SDL_Event sdlEvent;
    while (SDL_PollEvent(&sdlEvent)) {
        if (translate(&sdlEvent, event)) return true;
    }
    return false;
}

void AppWindow::waitEvent(WindowEvent& event) {
    SDL_Event sdlEvent;
    for (;;) {
        // A failed wait or a dropped event goes round again, so the caller gets a filled event
        // whenever this returns.
        if (SDL_WaitEvent(&sdlEvent) && translate(&sdlEvent, event)) return;
    }
}

void AppWindow::setCursorVisible(bool visible) {
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void AppWindow::captureMouse(bool capture) { SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE); }

void AppWindow::clientSize(int32_t& width, int32_t& height) const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    width = w;
    height = h;
}

void AppWindow::warpMouse(int32_t x, int32_t y) { SDL_WarpMouseInWindow(window_, x, y); }

void AppWindow::warpMouseOnDesktop(int32_t x, int32_t y) { SDL_WarpMouseGlobal(x, y); }

void AppWindow::raise() { SDL_RaiseWindow(window_); }

bool AppWindow::visible() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0; }

void AppWindow::postPrivateMessage(int32_t number) {
    SDL_Event sdlEvent{};
    sdlEvent.type = privateType();
    sdlEvent.user.code = number;
    // SDL copies the event into its queue, so the local may go out of scope.
    SDL_PushEvent(&sdlEvent);
}

bool AppWindow::translate(const void* raw, WindowEvent& event) {
    const auto& e = *static_cast<const SDL_Event*>(raw);
    // Clears what an earlier event left, so fields that do not belong to this kind read as zero.
    event = WindowEvent{};
    // Tested before the switch because the number is known only at run time and cannot be a case
    // label.
    if (e.type == privateEventType.load()) {
        event.kind = EventKind::Private;
        event.privateMessage = e.user.code;
        return true;
    }
    switch (e.type) {
        case SDL_QUIT: event.kind = EventKind::CloseRequested; return true;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE: event.kind = EventKind::CloseRequested; return true;
                case SDL_WINDOWEVENT_FOCUS_GAINED: event.kind = EventKind::FocusGained; return true;
                case SDL_WINDOWEVENT_FOCUS_LOST: event.kind = EventKind::FocusLost; return true;
                case SDL_WINDOWEVENT_EXPOSED: event.kind = EventKind::Exposed; return true;
                default: event.kind = EventKind::Other; return true;
            }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            event.kind = e.type == SDL_KEYDOWN ? EventKind::KeyDown : EventKind::KeyUp;
            event.key = keyNumberFromScancode(e.key.keysym.scancode);
            event.repeat = e.key.repeat != 0;
            return true;
        case SDL_MOUSEMOTION:
            event.kind = EventKind::MouseMove;
            event.x = e.motion.x;
            event.y = e.motion.y;
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            event.kind = e.type == SDL_MOUSEBUTTONDOWN ? EventKind::MouseButtonDown
                                                       : EventKind::MouseButtonUp;
            event.button = runtimeButton(e.button.button);
            event.buttonsHeld = heldButtons();
            event.x = e.button.x;
            event.y = e.button.y;
            // The one case that can return false: a button without a number here, such as a side
            // button.
            return event.button != 0;
        case SDL_MOUSEWHEEL:
            event.kind = EventKind::MouseWheel;
            // A flipped wheel reports the opposite sign, so it is turned back: y of -1 when
            // flipped gives 120, and y of 2 otherwise gives 240.
            event.wheel =
                (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y) * 120;
            return true;
        default: event.kind = EventKind::Other; return true;
    }
}

}  // namespace trevok::platform
