#include "platform/os/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace trevok::platform {

namespace {
std::string sizeText(uint64_t bytes) {
    if (bytes % (uint64_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

std::string problemOf(const struct stat& info, uint64_t maxBytes) {
    if (S_ISDIR(info.st_mode)) return "is a folder";
    if (!S_ISREG(info.st_mode)) return "is not a regular file";
    if (static_cast<uint64_t>(info.st_size) > maxBytes)
        return "is larger than " + sizeText(maxBytes);
    return {};
}

// Closes the descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};
}  // namespace

std::string inputFileProblem(const std::string& path, uint64_t maxBytes) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return std::string("cannot be read: ") + std::strerror(errno);
    return problemOf(info, maxBytes);
}

InputFile readInputFile(const std::string& path, uint64_t maxBytes) {
    InputFile result;
    // Opened without blocking, so a FIFO never holds the reader; the type is
    // checked on the descriptor itself, so a file swapped in between cannot
    // slip past.
    Descriptor file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    struct stat info {};
    if (file.fd < 0 || fstat(file.fd, &info) != 0) {
        result.problem = std::string("cannot be read: ") + std::strerror(errno);
        return result;
    }
    result.problem = problemOf(info, maxBytes);
    if (!result.problem.empty()) return result;
    result.bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < result.bytes.size()) {
        ssize_t got = read(file.fd, result.bytes.data() + done, result.bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            result.problem = std::string("cannot be read: ") + std::strerror(errno);
            result.bytes.clear();
            return result;
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    // A file that shrank while being read is read as far as it goes.
    result.bytes.resize(done);
    result.ok = true;
    return result;
}

}  // namespace trevok::platform
