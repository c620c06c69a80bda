/*
 * Looks up, lists and changes entries of the host file system through POSIX calls and
 * std::filesystem. System errors come back as null, an empty optional, a Missing kind or false. A
 * DirectoryListing owns its directory handle from open() until its destructor. findFirst combines
 * the pieces: it asks pathInfo about the exact path and walks a listing only when that finds
 * nothing.
 */
#include "platform/os/Directory.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace trevok::platform {

std::unique_ptr<DirectoryListing> DirectoryListing::open(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (!dir) return nullptr;
    return std::unique_ptr<DirectoryListing>(new DirectoryListing(dir));
}

DirectoryListing::~DirectoryListing() { closedir(static_cast<DIR*>(handle_)); }

std::optional<std::string> DirectoryListing::next() {
    // readdir returns null at the end and on an error alike, so either one ends the listing. The
    // name is copied out because a later readdir may overwrite the entry.
    const dirent* entry = readdir(static_cast<DIR*>(handle_));
    if (!entry) return std::nullopt;
    return std::string(entry->d_name);
}

PathInfo pathInfo(const std::string& path) {
    struct stat info {};
    // stat follows links, so a dangling link is Missing here although entryExists finds it.
    if (path.empty() || stat(path.c_str(), &info) != 0) return {};
    if (S_ISDIR(info.st_mode)) return {PathKind::Directory, 0};
    // Whatever is not a directory counts as a file, devices and pipes included.
    return {PathKind::File, static_cast<uint64_t>(info.st_size)};
}

bool entryExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && lstat(path.c_str(), &info) == 0;
}

std::optional<FolderStamp> folderStamp(const std::string& path) {
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    // Device and inode are part of the stamp so that another folder put at the same path can be
    // told from the earlier one even if their times agree.
    return FolderStamp{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                       int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec};
}

int64_t fileTimeNow() {
    timespec now{};
    // File times follow the wall clock, which can be set back or forth; steadyNanos reads the
    // monotonic clock, so the two results must not be compared.
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

int64_t steadyNanos() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

PathInfo findFirst(const std::string& path) {
    PathInfo exact = pathInfo(path);
    // The exact path goes first, so a file whose real name contains * is found as itself.
    if (exact.kind != PathKind::Missing) return exact;
    size_t slash = path.rfind('/');
    std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
    if (pattern.find_first_of("*?") == std::string::npos) return {};
    auto listing = DirectoryListing::open(directory);
    if (!listing) return {};
    while (auto name = listing->next()) {
        if (fnmatch(pattern.c_str(), name->c_str(), FNM_CASEFOLD) == 0)
            return pathInfo(slash == std::string::npos ? *name : directory + *name);
    }
    return {};
}

std::optional<std::string> currentDirectory() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::current_path(error);
    if (error) return std::nullopt;
    return path.string();
}

bool changeDirectory(const std::string& path) { return chdir(path.c_str()) == 0; }

// The process's umask still takes bits away from 0777.
bool createDirectory(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }

bool removeDirectory(const std::string& path) { return rmdir(path.c_str()) == 0; }

bool removeFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool copyFile(const std::string& from, const std::string& to) {
    std::error_code error;
    return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing,
                                      error);
}

}  // namespace trevok::platform
