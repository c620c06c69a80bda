/*
 * Lists the names a module needs from outside and matches them against the runtime's command
 * registry. imports gathers the fixup names the module does not define, looks each up by exact
 * link name, and ranks similar commands for those without a match. unknownImports keeps the
 * unmatched ones, and describeUnknownImports turns them into readable text.
 */
#include "ImportCheck.h"

#include "runtime/CommandRegistry.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string_view>

namespace trevok::tools {

namespace {

std::string lowered(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// An entry as a C author writes it ("KeyDown", "_trStrConst") and as the
// comparison sees it (lower case, without the link prefix).
struct Candidate {
    std::string cName;
    std::string key;
};

struct Registry {
    std::map<std::string, std::string, std::less<>> signatures;  // by link name
    std::vector<Candidate> candidates;
};

// The result holds its own copies of names and signatures, so it stays usable after the registry
// is cleared.
Registry registryNames() {
    Registry names;
    CommandRegistry& registry = CommandRegistry::instance();
    registry.fill();
    for (const RegistryEntry& entry : registry.entries()) {
        names.signatures[linkName(entry.signature)] = entry.signature;
        std::string name = commandName(entry.signature);
        // Dropping "_tr" here mirrors keyOfImport, so "_trStrConst" and an import "__trStrConts"
        // meet as "strconst" and "strconts", one swap apart.
        names.candidates.push_back(
            {name, lowered(name.starts_with("_tr") ? name.substr(3) : name)});
    }
    registry.clear();
    return names;
}

// What the author probably meant, in the comparison's terms: "_fkeydwn" ->
// "keydwn", "__trStrConts" -> "strconts", a plain C name as it is.
std::string keyOfImport(std::string_view name) {
    if (name.starts_with("__tr")) name.remove_prefix(4);
    else if (name.starts_with("_tr")) name.remove_prefix(3);
    else if (name.starts_with("_f")) name.remove_prefix(2);
    return lowered(name);
}

// Edits (insert, delete, replace, swap two neighbours) from a to b.
size_t editDistance(std::string_view a, std::string_view b) {
    // d[i][j] is the cost of turning the first i characters of a into the first j of b, so column
    // 0 is plain deletions and row 0 plain insertions.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // A swapped pair counts as one edit instead of two, and is not edited again
            // afterwards: "ca" to "abc" costs 3.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

std::vector<std::string> closest(const std::string& key, const std::vector<Candidate>& candidates) {
    // One edit per three characters, at least 1 and at most 3: a key of 2 characters allows 1,
    // while "keydwn" allows 2 and so finds "keydown" at distance 1.
    const size_t allowed = std::clamp<size_t>(key.size() / 3, 1, 3);
    std::vector<std::pair<size_t, std::string>> near;
    for (const Candidate& candidate : candidates) {
        size_t distance = editDistance(key, candidate.key);
        if (distance <= allowed) near.emplace_back(distance, candidate.cName);
    }
    // Pairs sort by distance, then by name, so ties come out in a fixed order whatever order the
    // registry has.
    std::sort(near.begin(), near.end());
    std::vector<std::string> names;
    for (size_t i = 0; i < near.size() && i < 3; ++i) names.push_back(near[i].second);
    return names;
}

}  // namespace

std::vector<Import> imports(const ModuleImage& image) {
    std::set<std::string, std::less<>> defined;
    for (const ModuleRecord& record : image.defined) defined.insert(record.name);
    Registry registry = registryNames();
    std::vector<Import> found;
    std::set<std::string, std::less<>> listed;
    for (const auto* list : {&image.relative, &image.absolute}) {
        for (const ModuleRecord& record : *list) {
            // insert reports false for a name already listed, so a command called many times
            // yields one Import at its first position, relative fixups before absolute ones.
            if (defined.count(record.name) || !listed.insert(record.name).second) continue;
            Import import{record.name, {}, {}};
            if (auto entry = registry.signatures.find(record.name);
                entry != registry.signatures.end())
                import.signature = entry->second;
            else import.suggestions = closest(keyOfImport(record.name), registry.candidates);
            found.push_back(std::move(import));
        }
    }
    return found;
}

std::vector<UnknownImport> unknownImports(const ModuleImage& image) {
    std::vector<UnknownImport> unknown;
    for (Import& import : imports(image))
        if (import.signature.empty())
            unknown.push_back({std::move(import.name), std::move(import.suggestions)});
    return unknown;
}

// The text ends in a newline, which fromElf strips before printing.
std::string describeUnknownImports(const std::vector<UnknownImport>& unknown) {
    std::string text = unknown.size() == 1
                           ? "1 import is not a runtime command or support routine:\n"
                           : std::to_string(unknown.size()) +
                                 " imports are not runtime commands or support routines:\n";
    for (const UnknownImport& import : unknown) {
        text += "  " + import.name;
        if (import.suggestions.empty()) {
            text += ": no command has a similar name\n";
            continue;
        }
        text += ": did you mean ";
        // Gives "A or B" for two names and "A, B or C" for three.
        for (size_t i = 0; i < import.suggestions.size(); ++i)
            text += (i == 0                               ? ""
                     : i + 1 == import.suggestions.size() ? " or "
                                                          : ", ") +
                    import.suggestions[i];
        text += "?\n";
    }
    return text;
}

}  // namespace trevok::tools
