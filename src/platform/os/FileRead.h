// Reading a whole file that a user names on a command line (an object, a
// module, an executable): only a regular file of bounded size is read, so a
// folder, a device such as /dev/zero or a file too large to be what it
// claims is refused with a one-line reason instead of read without end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace trevok::platform {

// Larger than any module, object or executable made for this runtime.
inline constexpr uint64_t kMaxInputFileBytes = uint64_t{1} << 30;

struct InputFile {
    bool ok = false;
    std::vector<uint8_t> bytes;
    std::string problem;  // when not ok: "is a folder", "is not a regular file", ...
};

InputFile readInputFile(const std::string& path, uint64_t maxBytes = kMaxInputFileBytes);

// The same checks without reading: empty when the file may be read.
std::string inputFileProblem(const std::string& path, uint64_t maxBytes = kMaxInputFileBytes);

}  // namespace trevok::platform
