// File streams and the directory services.
#include "io/FileSystemCommands.h"

#include "io/FileSystem.h"
#include "language/String.h"
#include "runtime/Errors.h"
#include "runtime/Run.h"

namespace trevok {

namespace {
// The file system of the run in progress.
FileSystem& fileSystem() {
    FileSystem* fileSystem = runPart<FileSystem>();
    if (!fileSystem) raise("File system is not open");
    return *fileSystem;
}

uint32_t open(trString* filename, FileOpenMode mode) {
    std::string path = stringTake(filename);
    return fileSystem().openFile(path, mode);
}
}  // namespace

namespace cmd {

uint32_t OpenFile(trString* filename) { return open(filename, FileOpenMode::Update); }

uint32_t ReadFile(trString* filename) { return open(filename, FileOpenMode::Read); }

uint32_t WriteFile(trString* filename) { return open(filename, FileOpenMode::Write); }

// Handle 0 (a failed open) is ignored unless checks are on; any other
// handle that is no open file is refused in every mode.
void CloseFile(uint32_t fileStream) {
    if (fileStream == 0 && !debugChecksEnabled()) return;
    if (!fileSystem().closeFile(fileStream)) raise("File does not exist");
}

// FilePos and SeekFile answer -1 for a handle that is no open file.
int32_t FilePos(uint32_t fileStream) {
    trFile* file = fileSystem().findFile(fileStream);
    return file ? file->position() : -1;
}

int32_t SeekFile(uint32_t fileStream, int32_t pos) {
    trFile* file = fileSystem().findFile(fileStream);
    return file ? file->seek(pos) : -1;
}

uint32_t ReadDir(trString* dirname) {
    std::string path = stringTake(dirname);
    return fileSystem().openDir(path);
}

void CloseDir(uint32_t dir) { fileSystem().closeDir(dir); }

trString* NextFile(uint32_t dir) { return stringNew(fileSystem().nextEntry(dir)); }

trString* CurrentDir() { return stringNew(fileSystem().currentDir()); }

void ChangeDir(trString* dir) { fileSystem().setCurrentDir(stringTake(dir)); }

void CreateDir(trString* dir) { fileSystem().createDir(stringTake(dir)); }

void DeleteDir(trString* dir) { fileSystem().deleteDir(stringTake(dir)); }

// The low 32 bits of the size; 0 for a directory or a missing path. A name
// with wildcards gives the size of its first match.
int32_t FileSize(trString* file) {
    platform::PathInfo info = fileSystem().findFirst(stringTake(file));
    if (info.kind != platform::PathKind::File) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(info.size));
}

int32_t FileType(trString* file) {
    switch (fileSystem().fileInfo(stringTake(file)).kind) {
        case platform::PathKind::Missing: return 0;
        case platform::PathKind::File: return 1;
        case platform::PathKind::Directory: return 2;
    }
    return 0;
}

void CopyFile(trString* file, trString* to) {
    std::string from = stringTake(file);
    std::string target = stringTake(to);
    fileSystem().copyFile(from, target);
}

void DeleteFile(trString* file) { fileSystem().deleteFile(stringTake(file)); }

}  // namespace cmd

void filesystem_register(RegisterSymbolFn reg) {
    reg("%OpenFile$filename", handler<&cmd::OpenFile>());
    reg("%ReadFile$filename", handler<&cmd::ReadFile>());
    reg("%WriteFile$filename", handler<&cmd::WriteFile>());
    reg("CloseFile%file_stream", handler<&cmd::CloseFile>());
    reg("%FilePos%file_stream", handler<&cmd::FilePos>());
    reg("%SeekFile%file_stream%pos", handler<&cmd::SeekFile>());
    reg("%ReadDir$dirname", handler<&cmd::ReadDir>());
    reg("CloseDir%dir", handler<&cmd::CloseDir>());
    reg("$NextFile%dir", handler<&cmd::NextFile>());
    reg("$CurrentDir", handler<&cmd::CurrentDir>());
    reg("ChangeDir$dir", handler<&cmd::ChangeDir>());
    reg("CreateDir$dir", handler<&cmd::CreateDir>());
    reg("DeleteDir$dir", handler<&cmd::DeleteDir>());
    reg("%FileSize$file", handler<&cmd::FileSize>());
    reg("%FileType$file", handler<&cmd::FileType>());
    reg("CopyFile$file$to", handler<&cmd::CopyFile>());
    reg("DeleteFile$file", handler<&cmd::DeleteFile>());
}

CommandModule fileSystemModule() {
    return partModule<FileSystem>("filesystem", filesystem_register);
}

}  // namespace trevok
