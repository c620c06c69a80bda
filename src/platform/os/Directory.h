// Directories and paths of the host file system.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace trevok::platform {

// The entries of one directory in the order the system delivers them,
// "." and ".." included.
class DirectoryListing {
public:
    // Null when the path is not a directory that can be read.
    static std::unique_ptr<DirectoryListing> open(const std::string& path);
    ~DirectoryListing();
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;

    // The next entry's name; none once the listing is exhausted.
    std::optional<std::string> next();

private:
    explicit DirectoryListing(void* handle) : handle_(handle) {}
    void* handle_;  // DIR*
};

enum class PathKind { Missing, File, Directory };

struct PathInfo {
    PathKind kind = PathKind::Missing;
    uint64_t size = 0;
};

PathInfo pathInfo(const std::string& path);

// Whether the path names an entry at all (a dangling link included).
bool entryExists(const std::string& path);

// What tells one state of a folder's entries from another: the folder
// itself and when its entries last changed (in the file system's time,
// nanoseconds since 1970). Creating, removing or renaming an entry moves it,
// up to the file system's granularity of time.
struct FolderStamp {
    uint64_t device = 0, inode = 0;
    int64_t modifiedNanos = 0;
    bool operator==(const FolderStamp&) const = default;
};
// None when the path is no folder.
std::optional<FolderStamp> folderStamp(const std::string& path);
// Now, in the time folder stamps are in.
int64_t fileTimeNow();
// A steady time in nanoseconds, cheap to read and coarse (a few ms).
int64_t steadyNanos();

// The path itself, or, when it does not exist and its last component holds
// the wildcards * or ?, the first entry of its directory that matches
// without regard to the case of ASCII letters, as Windows matches them.
PathInfo findFirst(const std::string& path);

std::optional<std::string> currentDirectory();
bool changeDirectory(const std::string& path);
bool createDirectory(const std::string& path);
bool removeDirectory(const std::string& path);                  // empty directories only
bool removeFile(const std::string& path);                       // never a directory
bool copyFile(const std::string& from, const std::string& to);  // replaces `to`

}  // namespace trevok::platform
