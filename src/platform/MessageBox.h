// Message boxes. The SDL box is the normal backend; with the environment
// variable TREVOK_MESSAGEBOX=record every box is recorded and answered
// without a person (TREVOK_MESSAGEBOX_ANSWER=ok|cancel, ok by default), so
// no test ever blocks on one. Either way the text also goes to stderr, and
// with TREVOK_MESSAGEBOX_LOG=FILE each box is appended to FILE as
// "caption<TAB>text" on one line.
#pragma once

#include <string>
#include <vector>

namespace trevok::platform {

enum class BoxButtons { Ok, OkCancel };
enum class BoxIcon { None, Warning, Error };
enum class BoxAnswer { Ok, Cancel };

BoxAnswer showMessageBox(const std::string& caption, const std::string& text,
                         BoxButtons buttons, BoxIcon icon);

struct RecordedBox {
    std::string caption;
    std::string text;
    BoxButtons buttons;
};

// Boxes shown so far in this process (any backend).
std::vector<RecordedBox> recordedMessageBoxes();
void clearRecordedMessageBoxes();

}  // namespace trevok::platform
