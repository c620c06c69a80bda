// A buffered file of raw bytes (no line-end translation), opened for
// reading, writing or both. The standard buffered handle needs a positioning
// call whenever an update file switches between reading and writing; File
// makes that switch itself, so callers may mix reads and writes freely.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace trevok::platform {

enum class FileAccess {
    Read,       // existing file, reading only
    Write,      // created or emptied, writing only
    ReadWrite,  // existing file, both, positioned at its start
};

class File {
public:
    // Null when the file cannot be opened that way (a directory never opens).
    static std::unique_ptr<File> open(const std::string& path, FileAccess access);

    size_t read(void* buffer, size_t count);
    size_t write(const void* buffer, size_t count);
    bool writable() const { return access_ != FileAccess::Read; }
    // True when the next byte cannot be read (end of file, or write-only).
    bool atEnd();
    // Offset from the start, or -1.
    int64_t position();
    // Moves to `offset` from the start (past the end is allowed); answers
    // the new offset, or -1.
    int64_t seek(int64_t offset);

private:
    enum class Direction { None, Reading, Writing };
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    File(std::FILE* file, FileAccess access) : file_(file), access_(access) {}
    void turnTo(Direction direction);

    std::unique_ptr<std::FILE, Closer> file_;
    FileAccess access_;
    Direction last_ = Direction::None;
};

}  // namespace trevok::platform
