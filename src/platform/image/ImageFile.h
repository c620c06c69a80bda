// Picture files (FreeImage). Reading tells the type from the content, then
// from the name's extension, and converts to 32 bits; frames of a replay are
// written as PNG.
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

// Writes 0x00RRGGBB pixels, top row first, as a PNG file; false on failure.
bool savePngFile(const std::string& path, int32_t width, int32_t height,
                 const std::vector<uint32_t>& pixels);

}  // namespace trevok::platform
