#include "io/FileSystem.h"

#include <algorithm>

namespace trevok {

FileSystem::~FileSystem() {
    files_.clear();
    dirs_.clear();
}

std::string FileSystem::hostPath(std::string_view programPath) {
    std::string path(programPath);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

uint32_t FileSystem::openFile(std::string_view path, FileOpenMode mode) {
    const platform::FileAccess access = mode == FileOpenMode::Read    ? platform::FileAccess::Read
                                        : mode == FileOpenMode::Write ? platform::FileAccess::Write
                                                                      : platform::FileAccess::ReadWrite;
    auto file = platform::File::open(hostPath(path), access);
    if (!file) return 0;
    return files_.addWithOwnHandle(std::make_unique<trFile>(std::move(file)));
}

uint32_t FileSystem::openDir(std::string_view path) {
    // An empty name lists the root, as the search pattern "\*" did.
    std::string directory = path.empty() ? std::string("/") : hostPath(path);
    auto listing = platform::DirectoryListing::open(directory);
    if (!listing) return 0;
    auto dir = std::make_unique<trDir>();
    auto first = listing->next();
    if (first) {
        dir->current = std::move(*first);
        dir->listing = std::move(listing);
    }
    return dirs_.add(std::move(dir));
}

std::string FileSystem::nextEntry(uint32_t handle) {
    trDir& dir = dirs_.get(handle, "Directory does not exist");
    if (!dir.listing) return {};
    std::string name = std::move(dir.current);
    if (auto next = dir.listing->next()) {
        dir.current = std::move(*next);
    } else {
        dir.listing.reset();
        dir.current.clear();
    }
    return name;
}

std::string FileSystem::currentDir() const {
    auto directory = platform::currentDirectory();
    if (!directory || directory->empty()) return {};
    if (directory->back() != '/') directory->push_back('/');
    return *directory;
}

bool FileSystem::setCurrentDir(std::string_view path) {
    return platform::changeDirectory(hostPath(path));
}

bool FileSystem::createDir(std::string_view path) {
    return platform::createDirectory(hostPath(path));
}

bool FileSystem::deleteDir(std::string_view path) {
    return platform::removeDirectory(hostPath(path));
}

bool FileSystem::deleteFile(std::string_view path) { return platform::removeFile(hostPath(path)); }

bool FileSystem::copyFile(std::string_view from, std::string_view to) {
    return platform::copyFile(hostPath(from), hostPath(to));
}

platform::PathInfo FileSystem::fileInfo(std::string_view path) const {
    return platform::pathInfo(hostPath(path));
}

platform::PathInfo FileSystem::findFirst(std::string_view path) const {
    return platform::findFirst(hostPath(path));
}

}  // namespace trevok
