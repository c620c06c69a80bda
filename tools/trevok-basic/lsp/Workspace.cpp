/*
 * Keeps the texts of open files and checks the program each belongs to, reading files that are not
 * open from disk. analyse finds the main file by following includes backwards, then returns the
 * stored result for it or runs the front end with a reader that prefers open texts. Paths serve as
 * map keys and are compared for equality, so the code here normalises the ones it builds. Opening
 * or closing a file drops the stored results.
 */
#include "lsp/Workspace.h"

#include "lsp/SourceText.h"
#include "platform/os/FileRead.h"

#include <deque>
#include <set>

namespace trevok::basic::lsp {

namespace {

// -1 marks a character that is not a hex digit, which pathOfUri uses to leave a stray `%` as it
// is.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// `/` is included so that a path keeps its separators in the URI.
bool isUnreserved(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

// The files `Include` lines of `text` name, as paths beside `file`.
std::vector<fs::path> includesOf(const fs::path& file, std::string_view text) {
    std::vector<fs::path> found;
    while (!text.empty()) {
        size_t newline = text.find('\n');
        // On the last line `newline` is npos, and substr then takes the rest of the text.
        std::string_view line = text.substr(0, newline);
        if (auto name = includedName(line))
            found.push_back((file.parent_path() / *name).lexically_normal());
        if (newline == std::string_view::npos) break;
        text.remove_prefix(newline + 1);
    }
    return found;
}

}  // namespace

std::optional<fs::path> pathOfUri(const std::string& uri) {
    constexpr std::string_view kScheme = "file://";
    if (!uri.starts_with(kScheme)) return std::nullopt;
    std::string path;
    for (size_t i = kScheme.size(); i < uri.size(); ++i) {
        // The length test keeps both digits inside the string; an incomplete or malformed escape
        // is copied literally.
        if (uri[i] == '%' && i + 2 < uri.size() && hexValue(uri[i + 1]) >= 0 &&
            hexValue(uri[i + 2]) >= 0) {
            path += static_cast<char>(hexValue(uri[i + 1]) * 16 + hexValue(uri[i + 2]));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    if (path.empty() || path[0] != '/') return std::nullopt;
    return fs::path(path).lexically_normal();
}

std::string uriOfPath(const fs::path& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // The bytes are taken as unsigned so that the shift gives an index from 0 to 15 for non-ASCII
    // bytes too. A space, 0x20, becomes `%20`.
    for (unsigned char c : path.string()) {
        if (isUnreserved(c)) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

fs::path Analysis::pathOf(int fileIndex) const {
    // An absolute source name replaces the folder when joined, so both kinds of name work.
    return (folder / result.program->sources.file(fileIndex).name).lexically_normal();
}

std::optional<int> Analysis::fileIndexOf(const fs::path& path) const {
    const SourceSet& sources = result.program->sources;
    // The comparison is by spelling, so `path` must be normalised as pathOf does it.
    for (int i = 0; i < static_cast<int>(sources.size()); ++i)
        if (pathOf(i) == path) return i;
    return std::nullopt;
}

void Workspace::open(const fs::path& path, std::string text) {
    // Also replaces the text of a file that is already open.
    open_[path] = std::move(text);
    // Everything goes, not just this file's program: a changed text can alter which file includes
    // which, and so which main file a path leads to.
    analyses_.clear();
}

void Workspace::close(const fs::path& path) {
    open_.erase(path);
    analyses_.clear();
}

const std::string* Workspace::text(const fs::path& path) const {
    // The pointer leads into the map: it is valid until the file is closed, and a later open of
    // the same path changes the string behind it.
    auto found = open_.find(path);
    return found == open_.end() ? nullptr : &found->second;
}

std::vector<fs::path> Workspace::openPaths() const {
    std::vector<fs::path> paths;
    for (const auto& [path, text] : open_) paths.push_back(path);
    return paths;
}

std::optional<std::string> Workspace::contents(const fs::path& path) const {
    // The editor's text wins over the disk, so unsaved changes are what gets checked.
    if (const std::string* held = text(path)) return *held;
    platform::InputFile file = platform::readInputFile(path.string());
    if (!file.ok) return std::nullopt;
    return std::string(file.bytes.begin(), file.bytes.end());
}

// Follows `Include` lines backwards from `path` among the .tb files of its
// folder and the folder above, to a file nothing includes.
fs::path Workspace::mainFileOf(const fs::path& path) const {
    std::set<fs::path> candidates;
    for (const fs::path& folder : {path.parent_path(), path.parent_path().parent_path()}) {
        // With the error code, a folder that cannot be opened yields no entries instead of
        // throwing.
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error))
            if (entry.path().extension() == ".tb")
                candidates.insert(entry.path().lexically_normal());
    }
    // Adds open files of the same folder that may not exist on disk yet.
    for (const auto& [open, text] : open_)
        if (open.parent_path() == path.parent_path()) candidates.insert(open);
    // Maps an included file to the files that include it. If main.tb includes a.tb and a.tb
    // includes b.tb, the search from b.tb goes to a.tb and then main.tb, which has no entry and is
    // returned.
    std::map<fs::path, std::vector<fs::path>> includers;
    for (const fs::path& candidate : candidates)
        if (auto text = contents(candidate))
            for (const fs::path& included : includesOf(candidate, *text))
                includers[included].push_back(candidate);
    std::deque<fs::path> queue{path};
    // Each file is queued once, so files that include each other cannot loop for ever. If no top
    // file is found, `path` is its own main file.
    std::set<fs::path> seen{path};
    while (!queue.empty()) {
        fs::path file = queue.front();
        queue.pop_front();
        auto by = includers.find(file);
        if (by == includers.end()) {
            if (file != path) return file;
            continue;
        }
        for (const fs::path& includer : by->second)
            if (seen.insert(includer).second) queue.push_back(includer);
    }
    return path;
}

std::shared_ptr<const Analysis> Workspace::analyse(const fs::path& path) {
    fs::path mainFile = mainFileOf(path);
    // Results are stored by main file, so the include search has to come first; files of one
    // program then share one result.
    if (auto cached = analyses_.find(mainFile); cached != analyses_.end()) return cached->second;
    auto analysis = std::make_shared<Analysis>();
    analysis->folder = mainFile.parent_path();
    // Takes a copy of the folder, and passes names through contents, so included files also come
    // from open texts first.
    FileReader reader = [this, folder = analysis->folder](const std::string& name) {
        return contents(
            (name.starts_with('/') ? fs::path(name) : folder / name).lexically_normal());
    };
    analysis->result = checkSources(mainFile.filename().string(), reader, builtins_);
    analyses_[mainFile] = analysis;
    // Shared ownership lets a caller go on using this result after open or close has cleared the
    // map.
    return analysis;
}

}  // namespace trevok::basic::lsp
