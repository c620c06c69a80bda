// Breakpoints on source lines: "main.tb:12", "lib/enemies.tb:40", or a line
// alone in the file a command names as the default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevok::console {

struct Breakpoint {
    int number = 0;
    std::string file;  // empty: the main program's file, once it is known
    int32_t line = 0;
    int hits = 0;

    // "main.tb:12", or "line 12 of the main program's file".
    std::string where() const;
};

// "FILE:LINE" or "LINE" (then `file` is empty); nothing when the text is
// neither or the line is not a positive number.
std::optional<Breakpoint> parseBreakpoint(std::string_view text);

// Whether a statement's file is the one a breakpoint names: the same path,
// or a path ending in "/" and that name ("enemies.tb" is "lib/enemies.tb").
bool sameFile(const std::string& statementFile, const std::string& named);

class Breakpoints {
public:
    // Numbers count up from 1 and are never reused.
    const Breakpoint& add(Breakpoint breakpoint);
    // False when no breakpoint has that number.
    bool remove(int number);
    void clear() { list_.clear(); }
    bool empty() const { return list_.empty(); }
    const std::vector<Breakpoint>& list() const { return list_; }

    // The breakpoint at this statement, counted as hit; null when none.
    // `mainFile` stands in for breakpoints given without a file.
    Breakpoint* hit(const std::string& file, int32_t line, const std::string* mainFile);

private:
    std::vector<Breakpoint> list_;
    int lastNumber_ = 0;
};

}  // namespace trevok::console
