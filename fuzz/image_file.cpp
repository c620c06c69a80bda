// libFuzzer target for the picture reader behind LoadImage, LoadAnimImage
// and LoadBuffer: whatever the file holds, reading neither crashes nor
// reads out of bounds, and a picture it accepts has the pixels its size
// says.
#include "memory_file.h"
#include "platform/image/ImageFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFile file;
    auto bitmap = trevok::platform::loadImageFile(file.holding(data, size));
    if (!bitmap) return 0;
    if (bitmap->width <= 0 || bitmap->height <= 0 || bitmap->pitch < bitmap->width * 4)
        std::abort();
    if (bitmap->bits.size() <
        static_cast<size_t>(bitmap->pitch) * static_cast<size_t>(bitmap->height))
        std::abort();
    return 0;
}
