// FileSystem: files and directories as programs see them. The host opens it
// for the file-system module at the start of a run; it owns the files and
// directory listings a program has open, and closing it at the end of the
// run flushes and closes every file still open.
//
// Paths from programs may use "\" as a separator; directories the runtime
// reports end in "/".
#pragma once

#include "io/FileStream.h"
#include "platform/os/Directory.h"
#include "runtime/HandleTable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace trevok {

enum class FileOpenMode { Read, Write, Update };

// An open directory listing: the entry NextFile hands out next.
struct trDir {
    std::unique_ptr<platform::DirectoryListing> listing;  // null once exhausted
    std::string current;
};

class FileSystem {
public:
    FileSystem() = default;
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // Program path to host path.
    static std::string hostPath(std::string_view programPath);

    // Files: a handle, 0 when the file cannot be opened.
    uint32_t openFile(std::string_view path, FileOpenMode mode);
    trFile* findFile(uint32_t handle) const { return files_.find(handle); }
    // Closes (and flushes) the file; false if the handle is no open file.
    bool closeFile(uint32_t handle) { return files_.destroy(handle); }

    // Directory listings: a handle, 0 when the listing cannot start.
    uint32_t openDir(std::string_view path);
    // The next name, "" once the listing is exhausted. The handle must be open.
    std::string nextEntry(uint32_t handle);
    void closeDir(uint32_t handle) { dirs_.remove(handle); }

    // "" on failure.
    std::string currentDir() const;
    bool setCurrentDir(std::string_view path);
    bool createDir(std::string_view path);
    bool deleteDir(std::string_view path);
    bool deleteFile(std::string_view path);
    bool copyFile(std::string_view from, std::string_view to);
    platform::PathInfo fileInfo(std::string_view path) const;
    platform::PathInfo findFirst(std::string_view path) const;

private:
    HandleTable<trFile> files_;  // closed before the listings
    HandleTable<trDir> dirs_;
};

}  // namespace trevok
