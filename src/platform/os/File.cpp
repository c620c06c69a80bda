/*
 * Wraps a C stream so that reads and writes can be mixed on it. Each transfer checks the access
 * mode first and then calls turnTo, which remembers the last direction and repositions the stream
 * only when it changes.
 */
#include "platform/os/File.h"

#include <sys/stat.h>

namespace trevok::platform {

std::unique_ptr<File> File::open(const std::string& path, FileAccess access) {
    // "e": close on exec, so programs started by the runtime inherit no files.
    const char* mode = access == FileAccess::Read    ? "rbe"
                       : access == FileAccess::Write ? "wbe"
                                                     : "r+be";
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (!file) return nullptr;
    struct stat info {};
    // On Linux fopen can open a directory for reading, so the type is checked on the open stream.
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return std::unique_ptr<File>(new File(file, access));
}

void File::turnTo(Direction direction) {
    // Moving by 0 keeps the position but meets the C rule for switching an update stream between
    // reading and writing.
    if (last_ != Direction::None && last_ != direction) fseeko(file_.get(), 0, SEEK_CUR);
    last_ = direction;
}

size_t File::read(void* buffer, size_t count) {
    if (access_ == FileAccess::Write || count == 0) return 0;
    turnTo(Direction::Reading);
    size_t done = std::fread(buffer, 1, count, file_.get());
    // A sticky end-of-file flag could keep later reads from seeing bytes appended since.
    std::clearerr(file_.get());
    return done;
}

size_t File::write(const void* buffer, size_t count) {
    if (access_ == FileAccess::Read || count == 0) return 0;
    turnTo(Direction::Writing);
    size_t done = std::fwrite(buffer, 1, count, file_.get());
    std::clearerr(file_.get());
    return done;
}

bool File::atEnd() {
    if (access_ == FileAccess::Write) return true;
    turnTo(Direction::Reading);
    // Peeks by reading one byte and pushing it back. This counts as reading, so a write that
    // follows repositions the stream first.
    int next = std::getc(file_.get());
    if (next == EOF) {
        std::clearerr(file_.get());
        return true;
    }
    std::ungetc(next, file_.get());
    return false;
}

int64_t File::position() { return ftello(file_.get()); }

int64_t File::seek(int64_t offset) {
    if (offset < 0 || fseeko(file_.get(), offset, SEEK_SET) != 0) return -1;
    // The seek itself was the positioning call, so the next transfer may go either way.
    last_ = Direction::None;
    return ftello(file_.get());
}

}  // namespace trevok::platform
