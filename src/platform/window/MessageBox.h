// Message boxes. Every box goes through one backend for the process: the
// SDL box normally, or the headless one when the environment variable
// TREVOK_MESSAGEBOX=record is set, so a module runs without a person (CI,
// scripted runs in a separate process). The headless backend answers from
// TREVOK_MESSAGEBOX_ANSWER, a comma-separated script of ok|cancel: the n-th
// box takes the n-th answer and the last answer repeats (ok when unset; a box
// with only OK always answers ok). With TREVOK_MESSAGEBOX_LOG=FILE it appends
// each box to FILE as one line "caption<TAB>text" (a tab, newline or
// backslash inside is written as \t, \n or \\), so a test reads the boxes a
// child process showed. Whatever the backend, the text also goes to stderr.
#pragma once

#include <string>

namespace trevok::platform {

enum class BoxButtons { Ok, OkCancel };
enum class BoxIcon { None, Warning, Error };
enum class BoxAnswer { Ok, Cancel };

struct MessageBoxRequest {
    std::string caption;
    std::string text;
    BoxButtons buttons = BoxButtons::Ok;
    BoxIcon icon = BoxIcon::None;
};

class MessageBoxBackend {
public:
    virtual ~MessageBoxBackend() = default;
    virtual BoxAnswer show(const MessageBoxRequest& box) = 0;
};

BoxAnswer showMessageBox(const std::string& caption, const std::string& text, BoxButtons buttons,
                         BoxIcon icon);

// Sends every box to backend (null puts back the one the environment
// chooses). The backend must outlive every box shown through it.
void setMessageBoxBackend(MessageBoxBackend* backend);

}  // namespace trevok::platform
