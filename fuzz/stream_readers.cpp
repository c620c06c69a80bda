// libFuzzer target for the stream readers, ReadLine and ReadString, on a
// real file opened the way OpenFile opens it: whatever the file holds, no
// read goes out of bounds or runs forever, a line holds no line end, what
// is read is never more than the file, and every string made is released.
// The first byte picks the order in which the two readers take turns on
// the third pass, so lines and counted strings interleave as programs mix
// them.
#include "io/FileSystem.h"
#include "io/StreamCommands.h"
#include "language/String.h"
#include "memory_file.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using trevok::FileOpenMode;
using trevok::FileSystem;

enum class Reader { Line, String };

// Reads the whole file with `pick(step)` choosing the reader of each step;
// answers the number of bytes the strings held.
template <typename Pick>
size_t readAll(FileSystem& files, const std::string& path, size_t fileSize, Pick pick) {
    uint32_t stream = files.openFile(path, FileOpenMode::Read);
    if (!stream) std::abort();
    size_t held = 0;
    size_t step = 0;
    while (trevok::cmd::Eof(stream) == 0) {
        // Each read short of the end takes at least one byte.
        if (step > fileSize) std::abort();
        Reader reader = pick(step++);
        trevok::trString* text = reader == Reader::Line ? trevok::cmd::ReadLine(stream)
                                                        : trevok::cmd::ReadString(stream);
        std::string_view view = trevok::stringView(text);
        if (reader == Reader::Line && view.find_first_of("\r\n") != std::string_view::npos)
            std::abort();
        held += view.size();
        trevok::stringRelease(text);
    }
    if (held > fileSize) std::abort();
    files.closeFile(stream);
    return held;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFile file;
    const std::string path = file.holding(data, size);
    const size_t liveBefore = trevok::liveStringCount();
    FileSystem files;
    readAll(files, path, size, [](size_t) { return Reader::Line; });
    readAll(files, path, size, [](size_t) { return Reader::String; });
    const uint8_t pattern = size > 0 ? data[0] : 0;
    readAll(files, path, size, [pattern](size_t step) {
        return (pattern >> (step % 8)) & 1 ? Reader::String : Reader::Line;
    });
    if (trevok::liveStringCount() != liveBefore) std::abort();
    return 0;
}
