// Reading a line of Trevok BASIC around the editor's cursor: the word under
// it, the call being written, the object before a field separator. Works on
// raw text, so it answers on lines the parser cannot make sense of yet.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevok::basic::lsp {

// Line `index` (0-based) of a text, without its line break; "" past the end.
std::string_view lineAt(std::string_view text, int index);

// Editors count columns in UTF-16 code units, the compiler in bytes.
int utf16Column(std::string_view line, size_t byteOffset);
size_t byteOffset(std::string_view line, int utf16Column);

struct Word {
    size_t start = 0, end = 0;  // bytes in the line; end is past a kind mark
    std::string text;           // without the mark
    bool afterDot = false;      // a field name: `.` just before it
};

// The name the cursor is in or just after, if any.
std::optional<Word> wordAt(std::string_view line, size_t cursor);

// The names before the `.` that precedes the name being typed at the
// cursor ("p.target.na" gives {"p", "target"}); empty when there is none.
std::vector<std::string> fieldChain(std::string_view line, size_t cursor);

struct CallSite {
    std::string name;  // the command or function being called
    int argument = 0;  // 0-based index of the argument being written
};

// The call whose arguments the cursor is in: `Name(a, |` or the statement
// form `Name a, |`. Nothing inside a text or a comment.
std::optional<CallSite> callAt(std::string_view line, size_t cursor);

// The file an `Include "name"` line names.
std::optional<std::string> includedName(std::string_view line);

}  // namespace trevok::basic::lsp
