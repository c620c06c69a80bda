/*
 * Answers questions about one line of BASIC source by scanning its characters, with no parse tree
 * and no state kept between calls. lineAt cuts the line out of a text, and byteOffset and
 * utf16Column translate between editor columns and the byte offsets the other functions work in.
 * wordAt, fieldChain and callAt clamp the cursor to the line's length and find names by searching
 * backwards with nameStartBefore.
 */
#include "lsp/SourceText.h"

#include "basic/Lexer.h"

#include "basic/Source.h"

#include <cctype>

namespace trevok::basic::lsp {

namespace {

bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool isMark(char c) { return c == '%' || c == '#' || c == '$'; }

// The start of the name that ends at `end` (past any mark), or `end`.
size_t nameStartBefore(std::string_view line, size_t end) {
    // Steps over at most one mark, then back over name characters. A run that begins with a digit
    // is a number, not a name: for `x = 12` and end 6 the run starts at 4, on `1`, so 6 comes
    // back. A result equal to `end` therefore means "no name here".
    size_t at = end;
    if (at > 0 && isMark(line[at - 1])) --at;
    size_t start = at;
    while (start > 0 && isNameChar(line[start - 1])) --start;
    if (start == at || !isNameStart(line[start])) return end;
    return start;
}

// Lets callAt find the name in `Name (a`, where blanks stand before the parenthesis.
size_t skipBlanksBack(std::string_view line, size_t at) {
    while (at > 0 && (line[at - 1] == ' ' || line[at - 1] == '\t')) --at;
    return at;
}

// What a statement starts with, read left to right up to the cursor.
struct Frame {
    // Empty for a parenthesis that only groups, as in `(a + b)`, and for a statement not
    // recognised as a call.
    std::string name;
    // Commas passed at this level, which is also the 0-based index of the current argument.
    int commas = 0;
};

}  // namespace

std::string_view lineAt(std::string_view text, int index) {
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        size_t newline = text.find('\n', start);
        if (newline == std::string_view::npos) return {};
        start = newline + 1;
    }
    size_t end = text.find('\n', start);
    std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // With CRLF line ends the carriage return is still there after the cut at the newline.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

int utf16Column(std::string_view line, size_t byteOffset) {
    int units = 0;
    // Only a character's first byte adds units: `é` in two bytes adds 1, a four-byte emoji adds 2.
    // An offset past the end gives the width of the whole line.
    for (size_t i = 0; i < byteOffset && i < line.size(); ++i) {
        auto c = static_cast<unsigned char>(line[i]);
        if ((c & 0xC0) == 0x80) continue;  // continuation byte
        units += c >= 0xF0 ? 2 : 1;        // four-byte sequences are surrogate pairs
    }
    return units;
}

size_t byteOffset(std::string_view line, int utf16Column) {
    int units = 0;
    size_t i = 0;
    // Moves one whole character at a time. A column between the halves of a surrogate pair lands
    // after the character: column 1 on a line that starts with a four-byte character gives 4.
    while (i < line.size() && units < utf16Column) {
        auto c = static_cast<unsigned char>(line[i]);
        units += c >= 0xF0 ? 2 : 1;
        ++i;
        while (i < line.size() && (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
}

std::optional<Word> wordAt(std::string_view line, size_t cursor) {
    if (cursor > line.size()) cursor = line.size();
    // Grows right to the end of the name and its mark before searching back, so the cursor may be
    // at the start, inside or just past the name.
    size_t end = cursor;
    while (end < line.size() && isNameChar(line[end])) ++end;
    if (end < line.size() && isMark(line[end])) ++end;
    size_t start = nameStartBefore(line, end);
    if (start == end) return std::nullopt;
    Word word;
    word.start = start;
    word.end = end;
    word.text = std::string(line.substr(start, end - start));
    if (isMark(word.text.back())) word.text.pop_back();
    word.afterDot = start > 0 && line[start - 1] == '.';
    return word;
}

std::vector<std::string> fieldChain(std::string_view line, size_t cursor) {
    if (cursor > line.size()) cursor = line.size();
    size_t at = cursor;
    while (at > 0 && isNameChar(line[at - 1])) --at;
    std::vector<std::string> chain;
    // For `p.target.na` with the cursor at 11, `at` first backs up to 9; then `target` is taken
    // from 2 to 8 and `p` from 0 to 1. Names turn up right to left, so each is put in front.
    while (at > 0 && line[at - 1] == '.') {
        size_t end = at - 1;
        size_t start = nameStartBefore(line, end);
        // Anything but a name before the dot, such as the `)` in `f(1).x`, gives an empty chain
        // rather than a partial one.
        if (start == end) return {};
        std::string name(line.substr(start, end - start));
        if (isMark(name.back())) name.pop_back();
        chain.insert(chain.begin(), name);
        at = start;
    }
    return chain;
}

// Scans left to right, keeping a stack of open parentheses and the current statement. In `Name a,
// f(1, 2` the first comma counts for Name and the second for f, so the answer is f with argument
// 1.
std::optional<CallSite> callAt(std::string_view line, size_t cursor) {
    if (cursor > line.size()) cursor = line.size();
    std::vector<Frame> open;  // unclosed parentheses
    Frame statement;          // the statement form: Name a, b
    bool statementIsCall = false;
    size_t statementStart = 0;  // where the current statement began
    auto startStatement = [&](size_t at) {
        open.clear();
        statement = Frame{};
        statementIsCall = false;
        statementStart = at;
    };
    for (size_t i = 0; i < cursor; ++i) {
        char c = line[i];
        if (c == '"') {
            size_t close = line.find('"', i + 1);
            // A closing quote at or after the cursor means the cursor is still inside the text.
            // Otherwise the scan jumps to that quote, so commas and parentheses in texts are not
            // counted.
            if (close == std::string_view::npos || close >= cursor)
                return std::nullopt;  // in a text
            i = close;
        } else if (c == '\'') {
            return std::nullopt;  // in a comment
        } else if (c == ':') {
            startStatement(i + 1);
        } else if (c == '(') {
            size_t nameEnd = skipBlanksBack(line, i);
            size_t nameStart = nameStartBefore(line, nameEnd);
            std::string name(line.substr(nameStart, nameEnd - nameStart));
            if (!name.empty() && isMark(name.back())) name.pop_back();
            // Pushed even without a name, so that its commas and its `)` are not charged to the
            // call around it.
            open.push_back(Frame{name, 0});
        } else if (c == ')') {
            if (!open.empty()) open.pop_back();
        } else if (c == ',') {
            if (!open.empty()) ++open.back().commas;
            else ++statement.commas;
        } else if (isNameStart(c) && (i == 0 || !isNameChar(line[i - 1]))) {
            size_t end = i;
            while (end < line.size() && isNameChar(line[end])) ++end;
            std::string word = lowerCase(line.substr(i, end - i));
            if (word == "rem") return std::nullopt;
            // What follows on the same line is a new statement, whose first word may be a call.
            if (word == "then" || word == "else") {
                startStatement(end);
            } else if (open.empty() && statement.name.empty() &&
                       line.substr(statementStart, i - statementStart).find_first_not_of(" \t") ==
                           std::string_view::npos) {
                // The statement's first word calls when a blank and no `=` follow it.
                size_t after = end < line.size() && isMark(line[end]) ? end + 1 : end;
                size_t next = after;
                while (next < line.size() && (line[next] == ' ' || line[next] == '\t')) ++next;
                bool blank = next > after && next <= line.size();
                bool assigns = next < line.size() &&
                               (line[next] == '=' || line[next] == '.' || line[next] == '[');
                // The cursor must have passed the blanks after the name; before that the name
                // itself is still being written.
                if (!isKeyword(word) && blank && !assigns && cursor >= next) {
                    statement.name = std::string(line.substr(i, end - i));
                    statementIsCall = true;
                }
            }
            i = end - 1;
        }
    }
    // Innermost first, passing over grouping parentheses and keywords: in `f(1, (2` the unnamed
    // frame is skipped and f is returned with argument 1.
    for (auto frame = open.rbegin(); frame != open.rend(); ++frame)
        if (!frame->name.empty() && !isKeyword(lowerCase(frame->name)))
            return CallSite{frame->name, frame->commas};
    if (open.empty() && statementIsCall) return CallSite{statement.name, statement.commas};
    return std::nullopt;
}

std::optional<std::string> includedName(std::string_view line) {
    size_t at = line.find_first_not_of(" \t");
    // The keyword matches in any letter case, and the name is whatever stands between the next two
    // quotes.
    if (at == std::string_view::npos || lowerCase(line.substr(at, 7)) != "include")
        return std::nullopt;
    size_t open = line.find('"', at + 7);
    if (open == std::string_view::npos) return std::nullopt;
    size_t close = line.find('"', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(line.substr(open + 1, close - open - 1));
}

}  // namespace trevok::basic::lsp
