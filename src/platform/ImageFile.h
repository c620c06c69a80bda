// Reading picture files (FreeImage): the type is told from the content, then
// from the name's extension; the result is converted to 32 bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trevok::platform {

struct LoadedBitmap {
    int32_t width = 0, height = 0, pitch = 0;
    // Rows bottom row first; each pixel 4 bytes holding 0xAARRGGBB little-endian.
    std::vector<uint8_t> bits;
};

std::optional<LoadedBitmap> loadImageFile(const std::string& path);

}  // namespace trevok::platform
