#include "platform/image/ImageFile.h"

#include <FreeImage.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace trevok::platform {

namespace {
void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { FreeImage_Initialise(FALSE); });
}

FREE_IMAGE_FORMAT fileType(const std::string& path) {
    FREE_IMAGE_FORMAT type = FreeImage_GetFileType(path.c_str(), static_cast<int>(path.size()));
    if (type != FIF_UNKNOWN) return type;
    size_t dot = path.find('.');
    if (dot == std::string::npos) return FIF_UNKNOWN;
    return FreeImage_GetFIFFromFilename(path.substr(dot + 1).c_str());
}

struct BitmapDeleter {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using BitmapPtr = std::unique_ptr<FIBITMAP, BitmapDeleter>;

// Far beyond any picture a program draws, and small enough
// (8192 x 8192) that a file whose header claims more is refused before its pixels are
// allocated, instead of costing gigabytes.
constexpr uint64_t kMaxPixels = uint64_t{1} << 26;

// The picture's size from its header alone, where the format can read just
// that; true when it is within the limit or cannot be told beforehand.
bool sizeWithinLimit(FREE_IMAGE_FORMAT type, const std::string& path) {
    if (!FreeImage_FIFSupportsNoPixels(type)) return true;
    BitmapPtr header(FreeImage_Load(type, path.c_str(), FIF_LOAD_NOPIXELS));
    if (!header) return false;
    return uint64_t{FreeImage_GetWidth(header.get())} * FreeImage_GetHeight(header.get()) <=
           kMaxPixels;
}
}  // namespace

std::optional<LoadedBitmap> loadImageFile(const std::string& path) {
    initialiseOnce();
    FREE_IMAGE_FORMAT type = fileType(path);
    if (type == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(type)) return std::nullopt;
    if (!sizeWithinLimit(type, path)) return std::nullopt;
    BitmapPtr bitmap(FreeImage_Load(type, path.c_str(), 0));
    if (!bitmap) return std::nullopt;
    if (FIBITMAP* converted = FreeImage_ConvertTo32Bits(bitmap.get())) bitmap.reset(converted);
    if (FreeImage_GetBPP(bitmap.get()) != 32) return std::nullopt;
    LoadedBitmap result;
    result.width = static_cast<int32_t>(FreeImage_GetWidth(bitmap.get()));
    result.height = static_cast<int32_t>(FreeImage_GetHeight(bitmap.get()));
    result.pitch = static_cast<int32_t>(FreeImage_GetPitch(bitmap.get()));
    const BYTE* bits = FreeImage_GetBits(bitmap.get());
    if (!bits || result.width <= 0 || result.height <= 0) return std::nullopt;
    result.bits.assign(bits, bits + static_cast<size_t>(result.pitch) * result.height);
    return result;
}

bool savePngFile(const std::string& path, int32_t width, int32_t height,
                 const std::vector<uint32_t>& pixels) {
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * height)
        return false;
    initialiseOnce();
    BitmapPtr bitmap(FreeImage_Allocate(width, height, 24));
    if (!bitmap) return false;
    // FreeImage keeps the bottom row first, each pixel blue, green, red.
    for (int32_t row = 0; row < height; ++row) {
        BYTE* to = FreeImage_GetScanLine(bitmap.get(), height - 1 - row);
        const uint32_t* from = pixels.data() + static_cast<size_t>(row) * width;
        for (int32_t col = 0; col < width; ++col, to += 3) {
            to[FI_RGBA_RED] = static_cast<BYTE>(from[col] >> 16);
            to[FI_RGBA_GREEN] = static_cast<BYTE>(from[col] >> 8);
            to[FI_RGBA_BLUE] = static_cast<BYTE>(from[col]);
        }
    }
    return FreeImage_Save(FIF_PNG, bitmap.get(), path.c_str(), PNG_DEFAULT) != FALSE;
}

}  // namespace trevok::platform
