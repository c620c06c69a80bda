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

// The path itself, or, when it does not exist and its last component holds
// the wildcards * or ?, the first entry of its directory that matches.
PathInfo findFirst(const std::string& path);

std::optional<std::string> currentDirectory();
bool changeDirectory(const std::string& path);
bool createDirectory(const std::string& path);
bool removeDirectory(const std::string& path);  // empty directories only
bool removeFile(const std::string& path);       // never a directory
bool copyFile(const std::string& from, const std::string& to);  // replaces `to`

}  // namespace trevok::platform
