/*
 * Reads the generated notes text line by line, without copying it whole, into a map from command
 * name to note; blank lines and lines starting with '#' carry no entry.
 */
#include "lsp/CommandNotes.h"

#include "lsp/CommandNotes.generated.h"

#include <string_view>

namespace trevok::basic::lsp {

std::map<std::string, std::string> commandNotes() {
    std::map<std::string, std::string> notes;
    std::string_view text = kCommandNotes;
    while (!text.empty()) {
        size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (line.empty() || line[0] == '#') continue;
        // The first double space ends the name, so a name may hold single spaces; a line without
        // one is dropped.
        size_t gap = line.find("  ");
        if (gap != std::string_view::npos)
            notes[std::string(line.substr(0, gap))] = std::string(line.substr(gap + 2));
    }
    return notes;
}

}  // namespace trevok::basic::lsp
