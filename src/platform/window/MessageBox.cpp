/*
 * Puts a message box to a person through SDL, or answers it from a script in the environment.
 * showMessageBox prints the text to stderr first, then hands one request to the installed backend
 * or, with none installed, to the one environmentBackend picks for that call. The built-in
 * backends last as long as the process, so the headless one keeps its place in the script from box
 * to box, guarded by its mutex.
 */
#include "platform/window/MessageBox.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

namespace trevok::platform {

namespace {

class SdlBoxes final : public MessageBoxBackend {
public:
    BoxAnswer show(const MessageBoxRequest& box) override {
        // The number in each entry is the id SDL reports in pressed, not an array position. OK has
        // to stay first, because a box with one button uses only the first entry.
        SDL_MessageBoxButtonData choices[2] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "OK"},
            {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Cancel"},
        };
        SDL_MessageBoxData data{};
        data.flags = box.icon == BoxIcon::Warning ? SDL_MESSAGEBOX_WARNING
                     : box.icon == BoxIcon::Error ? SDL_MESSAGEBOX_ERROR
                                                  : SDL_MESSAGEBOX_INFORMATION;
        data.title = box.caption.c_str();
        data.message = box.text.c_str();
        data.numbuttons = box.buttons == BoxButtons::OkCancel ? 2 : 1;
        data.buttons = choices;
        int pressed = 0;
        // No display to show it on: the text is on stderr already.
        if (SDL_ShowMessageBox(&data, &pressed) != 0) return BoxAnswer::Ok;
        return pressed == 1 ? BoxAnswer::Ok : BoxAnswer::Cancel;
    }
};

// Keeps a log entry on one line with a single real tab. The backslash is escaped too, so a newline
// (\n in the log) differs from a typed backslash and n (\\n).
std::string escapedForLog(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out;
}

// Answers without a person, from the script in the environment.
class HeadlessBoxes final : public MessageBoxBackend {
public:
    BoxAnswer show(const MessageBoxRequest& box) override {
        appendToLog(box);
        BoxAnswer answer = nextScriptedAnswer();
        // A box with only OK has used up an answer by now: with the script cancel,ok it takes
        // cancel, returns Ok, and leaves ok for the next box.
        return box.buttons == BoxButtons::OkCancel ? answer : BoxAnswer::Ok;
    }

private:
    BoxAnswer nextScriptedAnswer() {
        const char* env = std::getenv("TREVOK_MESSAGEBOX_ANSWER");
        std::string script = env ? env : "";
        std::lock_guard lock(mutex_);
        if (script != script_) {  // a new script starts from its first answer
            script_ = script;
            answers_ = parse(script);
            next_ = 0;
        }
        if (answers_.empty()) return BoxAnswer::Ok;
        // With two answers, next_ 0 and 1 pick their own and 2 or more picks index 1. The empty
        // check above keeps size() - 1 from wrapping.
        BoxAnswer answer = answers_[next_ < answers_.size() ? next_ : answers_.size() - 1];
        ++next_;
        return answer;
    }

    // Only the exact word cancel gives Cancel; an empty word counts as Ok. So cancel,,ok yields
    // Cancel, Ok, Ok, and a trailing comma adds nothing.
    static std::vector<BoxAnswer> parse(std::string_view script) {
        std::vector<BoxAnswer> answers;
        while (!script.empty()) {
            size_t comma = script.find(',');
            std::string_view word = script.substr(0, comma);
            answers.push_back(word == "cancel" ? BoxAnswer::Cancel : BoxAnswer::Ok);
            script =
                comma == std::string_view::npos ? std::string_view{} : script.substr(comma + 1);
        }
        return answers;
    }

    // Opens and closes the file for each box, so the line is written out before show returns.
    static void appendToLog(const MessageBoxRequest& box) {
        const char* path = std::getenv("TREVOK_MESSAGEBOX_LOG");
        if (!path || !*path) return;
        if (FILE* log = std::fopen(path, "a")) {
            std::fprintf(log, "%s\t%s\n", escapedForLog(box.caption).c_str(),
                         escapedForLog(box.text).c_str());
            std::fclose(log);
        }
    }

    std::mutex mutex_;
    std::string script_;
    std::vector<BoxAnswer> answers_;
    size_t next_ = 0;
};

std::atomic<MessageBoxBackend*> installedBackend{nullptr};

// Read at every box, so a test that sets the variable after start-up is heard.
MessageBoxBackend& environmentBackend() {
    static SdlBoxes sdl;
    static HeadlessBoxes headless;
    const char* choice = std::getenv("TREVOK_MESSAGEBOX");
    return choice && std::string_view(choice) == "record"
               ? static_cast<MessageBoxBackend&>(headless)
               : sdl;
}

}  // namespace

BoxAnswer showMessageBox(const std::string& caption, const std::string& text, BoxButtons buttons,
                         BoxIcon icon) {
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    // Loaded once, so a concurrent setMessageBoxBackend cannot make it null between the test and
    // the call.
    MessageBoxBackend* backend = installedBackend.load();
    return (backend ? *backend : environmentBackend()).show({caption, text, buttons, icon});
}

void setMessageBoxBackend(MessageBoxBackend* backend) { installedBackend.store(backend); }

}  // namespace trevok::platform
