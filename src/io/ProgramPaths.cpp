#include "io/ProgramPaths.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace trevok {

namespace {

// A folder changed this recently may change again within the same tick of
// the file system's clock without its time moving: two seconds covers the
// coarsest (FAT), nanoseconds to milliseconds the usual ones.
constexpr int64_t kSettleNanos = 2'000'000'000;
// A kept listing whose folder was found unchanged this recently is used
// without asking again: what other programs change is seen within this
// time, what the program changes through the runtime at once.
constexpr int64_t kTrustNanos = 100'000'000;
// Folders kept at most; a program that wanders through more starts afresh.
constexpr size_t kMaxFolders = 1024;

// Unicode code points of the Windows-1252 bytes 0x80..0x9f (0: unused byte).
constexpr char32_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::optional<uint8_t> windows1252Byte(char32_t code) {
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<uint8_t>(code);
    for (size_t i = 0; i < std::size(kWindows1252High); ++i)
        if (kWindows1252High[i] == code) return static_cast<uint8_t>(0x80 + i);
    return std::nullopt;
}

// The next UTF-8 character at `at` (moved past it); none when the bytes are
// not well-formed UTF-8.
std::optional<char32_t> nextUtf8(std::string_view text, size_t& at) {
    const auto lead = static_cast<uint8_t>(text[at]);
    const size_t length = lead < 0x80                    ? 1
                          : lead >= 0xC2 && lead <= 0xDF ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    if (length == 0 || text.size() - at < length) return std::nullopt;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<uint8_t>(text[at + i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        code = code << 6 | (next & 0x3F);
    }
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return std::nullopt;
    at += length;
    return code;
}

// The name in Windows-1252 when it is UTF-8 beyond ASCII of characters
// Windows-1252 has.
std::optional<std::string> utf8AsWindows1252(std::string_view name) {
    if (std::all_of(name.begin(), name.end(),
                    [](char c) { return static_cast<uint8_t>(c) < 0x80; }))
        return std::nullopt;
    std::string text;
    for (size_t at = 0; at < name.size();) {
        auto code = nextUtf8(name, at);
        auto byte = code ? windows1252Byte(*code) : std::nullopt;
        if (!byte) return std::nullopt;
        text.push_back(static_cast<char>(*byte));
    }
    return text;
}

uint8_t lowerWindows1252(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c + 0x20);
    if (c == 0x8A || c == 0x8C || c == 0x8E) return static_cast<uint8_t>(c + 0x10);  // Š Œ Ž
    if (c == 0x9F) return 0xFF;                                                      // Ÿ
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<uint8_t>(c + 0x20);  // À..Þ but ×
    return c;
}

std::vector<std::string> componentsOf(std::string_view path) {
    std::vector<std::string> components;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find_first_of("/\\", at);
        if (end == std::string_view::npos) end = path.size();
        std::string_view component = path.substr(at, end - at);
        if (!component.empty() && component != ".") components.emplace_back(component);
        at = end + 1;
    }
    return components;
}

std::string joined(std::string path, const std::string& component) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path + component;
}

// Where a name starts: the folder a drive letter stands for (none without
// its setting), "/" for an absolute name, "" for one relative to the
// current folder; and the rest of the name.
std::optional<std::pair<std::string, std::string_view>> rootOf(std::string_view name) {
    const bool drive = name.size() >= 2 && name[1] == ':' &&
                       ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    if (drive) {
        const std::string setting =
            std::string("TREVOK_DRIVE_") + static_cast<char>(name[0] & ~0x20);
        const char* folder = std::getenv(setting.c_str());
        if (!folder || !*folder) return std::nullopt;
        std::string root(folder);
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        return std::pair{root, name.substr(2)};
    }
    if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
        return std::pair{std::string("/"), name};
    return std::pair{std::string(), name};
}

std::string folderOf(const std::string& path) {
    const size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return "/";
    const size_t slash = path.rfind('/', end);
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string foldedName(std::string_view name) {
    std::string text = utf8AsWindows1252(name).value_or(std::string(name));
    for (char& c : text) c = static_cast<char>(lowerWindows1252(static_cast<uint8_t>(c)));
    return text;
}

std::optional<std::string> ProgramPaths::find(std::string_view name, NameUse use) {
    if (name.empty()) return std::string();  // names nothing, as it did on Windows
    auto root = rootOf(name);
    if (!root) return std::nullopt;
    const std::vector<std::string> components = componentsOf(root->second);
    std::string path = root->first;
    for (const std::string& component : components) path = joined(path, component);
    const bool folderName = !name.empty() && (name.back() == '/' || name.back() == '\\');
    if (path.empty()) path = ".";
    if (!platform::entryExists(path)) {
        path = root->first;
        bool lost = false;  // below a component that has no entry nothing is found
        for (const std::string& component : components) {
            std::optional<std::string> entry;
            if (!lost && component != "..") {
                entry = entryIn(path.empty() ? "." : path, component);
                lost = !entry;
            }
            path = joined(path, entry.value_or(component));
        }
        if (path.empty()) path = ".";
    }
    if (folderName && path.back() != '/') path += '/';
    if (use == NameUse::Changing) forgetFolderOf(path);
    return path;
}

std::optional<std::string> ProgramPaths::entryIn(const std::string& folder,
                                                 const std::string& name) {
    const Folder* entries = trustedEntries(folder);
    if (!entries) {
        const std::optional<platform::FolderStamp> stamp = platform::folderStamp(folder);
        if (!stamp) {
            folders_.erase(folder);
            return std::nullopt;
        }
        entries = keptEntries(folder, *stamp);
        if (!entries) {
            // Asking for one name costs less than reading a folder: a name
            // that is there as written needs no listing.
            if (platform::entryExists(joined(folder, name))) return name;
            entries = readEntries(folder, *stamp);
            if (!entries) return std::nullopt;
        }
    }
    if (entries->names.count(name)) return name;
    auto match = entries->byFoldedName.find(foldedName(name));
    if (match == entries->byFoldedName.end()) return std::nullopt;
    return match->second;
}

const ProgramPaths::Folder* ProgramPaths::trustedEntries(const std::string& folder) const {
    auto kept = folders_.find(folder);
    if (kept == folders_.end() || kept->second.checkedIn != changes_ ||
        platform::steadyNanos() - kept->second.checkedAt >= kTrustNanos)
        return nullptr;
    return &kept->second;
}

ProgramPaths::Folder* ProgramPaths::keptEntries(const std::string& folder,
                                                const platform::FolderStamp& stamp) {
    auto kept = folders_.find(folder);
    if (kept == folders_.end() || !kept->second.settled || !(kept->second.stamp == stamp))
        return nullptr;
    kept->second.checkedAt = platform::steadyNanos();
    kept->second.checkedIn = changes_;
    return &kept->second;
}

const ProgramPaths::Folder* ProgramPaths::readEntries(const std::string& folder,
                                                      const platform::FolderStamp& stamp) {
    const int64_t readAt = platform::fileTimeNow();
    auto listing = platform::DirectoryListing::open(folder);
    if (!listing) return nullptr;
    std::vector<std::string> names;
    while (auto entry = listing->next())
        if (*entry != "." && *entry != "..") names.push_back(std::move(*entry));
    std::sort(names.begin(), names.end());
    Folder read;
    read.stamp = stamp;
    read.settled = stamp.modifiedNanos < readAt - kSettleNanos;
    read.checkedAt = platform::steadyNanos();
    read.checkedIn = read.settled ? changes_ : changes_ - 1;  // unsettled: never trusted
    for (std::string& entry : names) {
        read.byFoldedName.emplace(foldedName(entry), entry);
        read.names.insert(std::move(entry));
    }
    if (!folders_.count(folder) && folders_.size() >= kMaxFolders) folders_.clear();
    Folder& slot = folders_[folder];
    slot = std::move(read);
    return &slot;
}

// The folder may be kept under other names too (relative, absolute, through
// a drive): every kept listing is checked again at its next use.
void ProgramPaths::forgetFolderOf(const std::string& path) {
    folders_.erase(folderOf(path));
    ++changes_;
}

}  // namespace trevok
