// Lines of standard input for a console prompt, read so that another thread
// can cut a wait short: a debugger's prompt waits for a command while the
// program it debugs may end from elsewhere (a signal, its window closed).
#pragma once

#include <string>

namespace trevok::platform {

class ConsoleInput {
public:
    enum class Result { Line, End, Woken };

    ConsoleInput();
    ~ConsoleInput();
    ConsoleInput(const ConsoleInput&) = delete;
    ConsoleInput& operator=(const ConsoleInput&) = delete;

    // Waits for the next line (without its end of line or carriage return).
    // End when the input has ended (a last line without a line end still
    // comes first); Woken when wake() was called during or before the wait.
    // A line longer than kMaxLine is cut there and the rest of it dropped.
    Result readLine(std::string& line);
    // Any thread.
    void wake();
    bool fromTerminal() const;

    static constexpr size_t kMaxLine = 4096;

private:
    bool takeLine(std::string& line);
    bool fillBuffer();  // false at the end of input

    int wakeRead_ = -1, wakeWrite_ = -1;
    std::string pending_;
    bool ended_ = false;
    size_t lineLength_ = 0;  // of the unfinished last line in pending_
};

}  // namespace trevok::platform
