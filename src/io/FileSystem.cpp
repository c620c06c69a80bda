/*
 * Resolves a program's path names to host paths and carries out file and directory operations on
 * them. Open files and directory listings are kept in two handle tables, and the handles are what
 * the program holds. A name that resolves to nothing ends the operation early with its failure
 * value: 0, false or an empty PathInfo. Creating, deleting and copying to a name look it up as
 * NameUse::Changing.
 */
#include "io/FileSystem.h"

#include "runtime/Run.h"

namespace trevok {

FileSystem::~FileSystem() {
    // Files go before directories, whatever order the members are declared in.
    files_.clear();
    dirs_.clear();
}

std::optional<std::string> FileSystem::hostPath(std::string_view programName, NameUse use) {
    if (FileSystem* fileSystem = runPart<FileSystem>())
        return fileSystem->findPath(programName, use);
    // Outside a run with a file system, a temporary ProgramPaths does the lookup and keeps nothing
    // afterwards.
    return ProgramPaths().find(programName, use);
}

uint32_t FileSystem::openFile(std::string_view path, FileOpenMode mode) {
    const platform::FileAccess access = mode == FileOpenMode::Read ? platform::FileAccess::Read
                                        : mode == FileOpenMode::Write
                                            ? platform::FileAccess::Write
                                            : platform::FileAccess::ReadWrite;
    // Write mode alone looks the name up for changing; read-write access uses the same lookup as
    // reading.
    auto host = findPath(path, mode == FileOpenMode::Write ? NameUse::Changing : NameUse::Reading);
    auto file = host ? platform::File::open(*host, access) : nullptr;
    if (!file) return 0;
    return files_.addWithOwnHandle(std::make_unique<trFile>(std::move(file)));
}

uint32_t FileSystem::openDir(std::string_view path) {
    // An empty name lists the root, as the search pattern "\*" did.
    auto directory = path.empty() ? std::optional<std::string>("/") : findPath(path);
    auto listing = directory ? platform::DirectoryListing::open(*directory) : nullptr;
    if (!listing) return 0;
    auto dir = std::make_unique<trDir>();
    auto first = listing->next();
    // The listing is kept one entry ahead. A directory that opens but has no entries still gets a
    // handle, with a null listing that marks the end.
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
    // With entries "a" and "b", opening holds "a"; the first call returns it and fetches "b", the
    // second returns "b" and drops the listing, and the third returns an empty string.
    if (auto next = dir.listing->next()) {
        dir.current = std::move(*next);
    } else {
        dir.listing.reset();
        // A moved-from string has unspecified contents, so it is cleared explicitly.
        dir.current.clear();
    }
    return name;
}

std::string FileSystem::currentDir() const {
    auto directory = platform::currentDirectory();
    if (!directory || directory->empty()) return {};
    // "/home" becomes "/home/", while the root stays "/".
    if (directory->back() != '/') directory->push_back('/');
    return *directory;
}

bool FileSystem::setCurrentDir(std::string_view path) {
    auto host = findPath(path);
    return host && platform::changeDirectory(*host);
}

bool FileSystem::createDir(std::string_view path) {
    auto host = findPath(path, NameUse::Changing);
    return host && platform::createDirectory(*host);
}

bool FileSystem::deleteDir(std::string_view path) {
    auto host = findPath(path, NameUse::Changing);
    return host && platform::removeDirectory(*host);
}

bool FileSystem::deleteFile(std::string_view path) {
    auto host = findPath(path, NameUse::Changing);
    return host && platform::removeFile(*host);
}

bool FileSystem::copyFile(std::string_view from, std::string_view to) {
    auto source = findPath(from);
    // The target is not looked up unless the source was found, so a missing source fails before
    // the destination is considered.
    auto target = source ? findPath(to, NameUse::Changing) : std::nullopt;
    return target && platform::copyFile(*source, *target);
}

platform::PathInfo FileSystem::fileInfo(std::string_view path) {
    auto host = findPath(path);
    return host ? platform::pathInfo(*host) : platform::PathInfo{};
}

platform::PathInfo FileSystem::findFirst(std::string_view path) {
    auto host = findPath(path);
    return host ? platform::findFirst(*host) : platform::PathInfo{};
}

}  // namespace trevok
