/*
 * Loads the colour table from its text file and answers lookups by name. The constructor fills
 * three maps together, so a name found in one has its partner entries in the others. The first bad
 * line ends loading with an exception that gives its number.
 */
#include "Palette.h"

namespace assets {

Palette::Palette(const std::filesystem::path& path) {
    const SourceText source(path);
    for (const auto& line : source.lines()) {
        const auto words = splitWords(stripComment(line.text));
        if (words.empty()) continue;
        if (words.size() != 3 || words[0].size() != 1 || words[1].size() != 6)
            source.fail(line.number, "expected: <character> <RRGGBB> <name>");
        Rgb colour = 0;
        try {
            size_t used = 0;
            // stoul stops at the first character that is no hex digit: "12G456" gives used = 2 and
            // is refused.
            colour = Rgb(std::stoul(words[1], &used, 16));
            if (used != 6) throw std::invalid_argument("hex");
        } catch (const std::exception&) {
            source.fail(line.number, "'" + words[1] + "' is not a colour");
        }
        const char key = words[0][0];
        if (byKey_.count(key) || byName_.count(words[2]))
            source.fail(line.number, "colour defined twice");
        byKey_[key] = colour;
        byName_[words[2]] = colour;
        keyByName_[words[2]] = key;
    }
    if (!byName_.count("mask") || byName_.at("mask") != kMagenta)
        throw AssetError(path.string() + ": the palette needs 'mask' as FF00FF");
}

Rgb Palette::byName(const std::string& name) const {
    const auto found = byName_.find(name);
    if (found == byName_.end()) throw AssetError("no colour named '" + name + "' in the palette");
    return found->second;
}

char Palette::keyOf(const std::string& name) const {
    // Called only for its exception, which names the missing colour.
    byName(name);
    return keyByName_.at(name);
}

}  // namespace assets
