/*
 * Shows a message box, or answers it from the environment, after leaving traces of it. Each call
 * writes to stderr, adds to an in-process list and appends to the optional log before a backend is
 * chosen, so the traces exist even while a real box is still waiting. The list is shared by all
 * threads and guarded by one mutex.
 */
#include "platform/MessageBox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace trevok::platform {

namespace {
std::mutex recordMutex;
// Callers hold recordMutex while they use the returned reference.
std::vector<RecordedBox>& recorded() {
    static std::vector<RecordedBox> boxes;
    return boxes;
}

bool recordingBackend() {
    const char* backend = std::getenv("TREVOK_MESSAGEBOX");
    return backend && std::strcmp(backend, "record") == 0;
}

BoxAnswer recordedAnswer(BoxButtons buttons) {
    const char* answer = std::getenv("TREVOK_MESSAGEBOX_ANSWER");
    // Cancel is given just where the box offers it; a box with OK alone answers Ok whatever the
    // variable says.
    if (buttons == BoxButtons::OkCancel && answer && std::strcmp(answer, "cancel") == 0)
        return BoxAnswer::Cancel;
    return BoxAnswer::Ok;
}

void appendToLog(const std::string& caption, const std::string& text) {
    const char* path = std::getenv("TREVOK_MESSAGEBOX_LOG");
    if (!path || !*path) return;
    // Opened and closed for each box, so an entry is written out before the box can block.
    if (FILE* log = std::fopen(path, "a")) {
        std::fprintf(log, "%s\t%s\n", caption.c_str(), text.c_str());
        std::fclose(log);
    }
}

BoxAnswer showSdlBox(const std::string& caption, const std::string& text, BoxButtons buttons,
                     BoxIcon icon) {
    SDL_MessageBoxButtonData choices[2] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "OK"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Cancel"},
    };
    // BoxIcon::None also ends up with the information flag.
    uint32_t flags = icon == BoxIcon::Warning ? SDL_MESSAGEBOX_WARNING
                     : icon == BoxIcon::Error ? SDL_MESSAGEBOX_ERROR
                                              : SDL_MESSAGEBOX_INFORMATION;
    SDL_MessageBoxData data{};
    data.flags = flags;
    data.title = caption.c_str();
    data.message = text.c_str();
    // A count of 1 exposes just the first entry, so OK must stay first in the array.
    data.numbuttons = buttons == BoxButtons::OkCancel ? 2 : 1;
    data.buttons = choices;
    int pressed = 0;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
        // No display to show it on: the text is on stderr already.
        return BoxAnswer::Ok;
    }
    return pressed == 1 ? BoxAnswer::Ok : BoxAnswer::Cancel;
}
}  // namespace

BoxAnswer showMessageBox(const std::string& caption, const std::string& text, BoxButtons buttons,
                         BoxIcon icon) {
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    {
        // The lock ends with this block; held across the box, it would stall other threads until
        // someone answered.
        std::lock_guard lock(recordMutex);
        recorded().push_back(RecordedBox{caption, text, buttons});
    }
    appendToLog(caption, text);
    if (recordingBackend()) return recordedAnswer(buttons);
    return showSdlBox(caption, text, buttons, icon);
}

// Returns a copy made under the lock, so the caller's list is unaffected by later boxes.
std::vector<RecordedBox> recordedMessageBoxes() {
    std::lock_guard lock(recordMutex);
    return recorded();
}

void clearRecordedMessageBoxes() {
    std::lock_guard lock(recordMutex);
    recorded().clear();
}

}  // namespace trevok::platform
