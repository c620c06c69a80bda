/*
 * Parses, numbers and stores breakpoints, then matches a statement's file and line against them in
 * hit, which relies on sameFile for paths.
 */
#include "Breakpoints.h"

#include <charconv>

namespace trevok::console {

std::string Breakpoint::where() const {
    if (file.empty()) return "line " + std::to_string(line) + " of the main program's file";
    return file + ":" + std::to_string(line);
}

std::optional<Breakpoint> parseBreakpoint(std::string_view text) {
    Breakpoint breakpoint;
    // The last colon splits the text, so a file name may itself contain colons.
    const size_t colon = text.rfind(':');
    std::string_view lineText = text;
    if (colon != std::string_view::npos) {
        breakpoint.file = std::string(text.substr(0, colon));
        lineText = text.substr(colon + 1);
        if (breakpoint.file.empty()) return std::nullopt;
    }
    auto [end, error] =
        std::from_chars(lineText.data(), lineText.data() + lineText.size(), breakpoint.line);
    // Trailing text such as "12x", an empty number and overflow all fail here.
    if (error != std::errc() || end != lineText.data() + lineText.size() || breakpoint.line < 1)
        return std::nullopt;
    return breakpoint;
}

bool sameFile(const std::string& statementFile, const std::string& named) {
    if (statementFile == named) return true;
    std::string_view name = named;
    if (name.starts_with("./")) name.remove_prefix(2);
    if (statementFile == name) return true;
    // The "/" test keeps "enemies.tb" from matching "myenemies.tb".
    return statementFile.size() > name.size() && statementFile.ends_with(name) &&
           statementFile[statementFile.size() - name.size() - 1] == '/';
}

const Breakpoint& Breakpoints::add(Breakpoint breakpoint) {
    // clear leaves lastNumber_ alone, so numbering goes on.
    breakpoint.number = ++lastNumber_;
    breakpoint.hits = 0;
    list_.push_back(std::move(breakpoint));
    return list_.back();
}

bool Breakpoints::remove(int number) {
    return std::erase_if(list_, [number](const Breakpoint& b) { return b.number == number; }) > 0;
}

// Only the first match in list order is counted. The pointer refers into list_ and may dangle once
// breakpoints are added or removed.
Breakpoint* Breakpoints::hit(const std::string& file, int32_t line, const std::string* mainFile) {
    for (Breakpoint& breakpoint : list_) {
        if (breakpoint.line != line) continue;
        // With a null mainFile, breakpoints without a file never match.
        const bool matches = breakpoint.file.empty() ? mainFile && *mainFile == file
                                                     : sameFile(file, breakpoint.file);
        if (!matches) continue;
        ++breakpoint.hits;
        return &breakpoint;
    }
    return nullptr;
}

}  // namespace trevok::console
