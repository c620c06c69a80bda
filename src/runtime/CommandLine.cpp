/*
 * Splits command text at the first blank, or at the closing quote when it starts with one.
 */
#include "runtime/CommandLine.h"

#include <algorithm>

namespace trevok {

std::string argumentsOf(std::string_view commandLine) {
    size_t start = commandLine.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    commandLine.remove_prefix(start);
    if (commandLine.front() == '"') {
        size_t close = commandLine.find('"', 1);
        if (close == std::string_view::npos) return {};
        // Blanks after the quote are kept, whereas the unquoted case below drops exactly one.
        return std::string(commandLine.substr(close + 1));
    }
    size_t blank = commandLine.find(' ');
    if (blank == std::string_view::npos) return {};
    return std::string(commandLine.substr(blank + 1));
}

std::string trimBlanks(std::string_view text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

ShellCommand splitShellCommand(std::string_view command) {
    // For text that is empty or all blanks the search gives npos, which min turns into the full
    // length, leaving an empty command.
    command.remove_prefix(std::min(command.find_first_not_of(' '), command.size()));
    size_t end = std::string_view::npos;
    size_t fileStart = 0;
    if (!command.empty() && command.front() == '"') {
        end = command.find('"', 1);
        fileStart = 1;
    } else {
        end = command.find(' ');
    }
    // An unclosed quote stays in the file name, since the whole text is returned.
    if (end == std::string_view::npos) return {std::string(command), {}};
    // For "a b.exe" x with its quotes, end is 8 and fileStart 1, so the file is the 7 characters
    // between them.
    return {std::string(command.substr(fileStart, end - fileStart)),
            trimBlanks(command.substr(end + 1))};
}

}  // namespace trevok
