// FileSystem: files and directories as programs see them. The host opens it
// for the file-system module at the start of a run; it owns the files and
// directory listings a program has open, and closing it at the end of the
// run flushes and closes every file still open.
//
// Names from programs are Windows names (ProgramPaths.h: "\" separates
// folders, case is ignored where the name as written does not exist, drive
// letters only through their settings); directories the runtime reports
// end in "/".
#pragma once

#include "io/FileStream.h"
#include "io/ProgramPaths.h"
#include "platform/os/Directory.h"
#include "runtime/HandleTable.h"

#include <cstdint>
#include <memory>
#include <optional>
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

    // The host path of a program's file or folder name, for the commands of
    // other modules (images, sounds, fonts, ExecFile): through the run's file
    // system, which keeps the folder listings. None when the name can name
    // nothing here (a drive letter without its setting).
    static std::optional<std::string> hostPath(std::string_view programName,
                                               NameUse use = NameUse::Reading);
    std::optional<std::string> findPath(std::string_view programName,
                                        NameUse use = NameUse::Reading) {
        return paths_.find(programName, use);
    }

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
    platform::PathInfo fileInfo(std::string_view path);
    platform::PathInfo findFirst(std::string_view path);

private:
    ProgramPaths paths_;
    HandleTable<trFile> files_;  // closed before the listings
    HandleTable<trDir> dirs_;
};

}  // namespace trevok
