// Where a program built with debugger hooks is, from the hooks' words: the
// functions it is in, innermost last, each with the file and line of the
// statement it is at. The words are the program's own (untrusted): each
// text is read checked, once per guest address, and kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace trevok::console {

struct SourceFrame {
    const std::string* function = nullptr;
    const std::string* file = nullptr;  // of the statement the frame is at
    int32_t line = 0;
};

class SourceStack {
public:
    SourceStack();

    // The hooks, on the program's thread. A bad text address raises the
    // runtime's "Illegal memory address".
    void enter(uint32_t name, uint32_t file, int32_t line);
    void leave();
    void statement(uint32_t file, int32_t line);

    // Whether any hook was heard: the program was built with them.
    bool heard() const { return heard_; }
    // Calls in progress, including those too deep to be kept.
    size_t depth() const { return frames_.size() + framesNotKept_; }
    size_t framesNotKept() const { return framesNotKept_; }
    const std::vector<SourceFrame>& frames() const { return frames_; }
    // The file of the last statement.
    const std::string* statementFile() const { return lastFile_; }
    // The file the main program is declared in; null before it is entered.
    const std::string* mainFile() const { return mainFile_; }

    // Deeper calls than this are counted, not kept: a program that enters
    // without ever leaving cannot make the debugger hold every call.
    static constexpr size_t kMostFrames = 100000;

private:
    const std::string* text(uint32_t address);

    std::vector<SourceFrame> frames_;
    size_t framesNotKept_ = 0;
    bool heard_ = false;
    const std::string* mainFile_ = nullptr;
    // Texts by content (their addresses stay put) and by guest address.
    std::unordered_set<std::string> texts_;
    std::unordered_map<uint32_t, const std::string*> byAddress_;
    uint32_t lastFileAddress_ = 0;
    const std::string* lastFile_ = nullptr;
    const std::string* unnamed_ = nullptr;
};

}  // namespace trevok::console
