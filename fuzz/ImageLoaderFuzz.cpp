// The picture reader behind LoadImage on arbitrary files: a picture it
// accepts has the size its pixels take.
#include "MemoryFile.h"
#include "platform/ImageFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFile file;
    auto bitmap = trevok::platform::loadImageFile(file.holding(data, size));
    if (bitmap && (bitmap->width <= 0 || bitmap->height <= 0 ||
                   bitmap->bits.size() < static_cast<size_t>(bitmap->pitch) * static_cast<size_t>(bitmap->height - 1) +
                                              static_cast<size_t>(bitmap->width) * 4))
        std::abort();
    return 0;
}
