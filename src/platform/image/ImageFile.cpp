/*
 * Loads pictures into 32-bit pixel buffers and saves pixel buffers as PNG, both through a table of
 * FreeImage functions. Loading finds the format, checks the size from the header where possible,
 * and then decodes, converts and copies the pixels, so the result does not depend on FreeImage's
 * memory. Saving goes the other way and flips the rows. Failures come back as nullopt or false,
 * and bitmaps are released by BitmapPtr on each path.
 */
#include "platform/image/ImageFile.h"

#include "platform/os/SharedLibrary.h"

#include <FreeImage.h>

#include <cstring>
#include <memory>

namespace trevok::platform {

namespace {
// FreeImage and the decoders it pulls in, loaded on the first picture.
struct FreeImageLibrary {
    SharedLibrary library{"Pictures", TREVOK_FREEIMAGE_LIBRARY};
    TREVOK_LIBRARY_FUNCTION(library, FreeImage_Allocate);
    TREVOK_LIBRARY_FUNCTION(library, FreeImage_ConvertTo32Bits);
    TREVOK_LIBRARY_FUNCTION(library, FreeImage_FIFSupportsNoPixels);
    TREVOK_LIBRARY_FUNCTION(library, FreeImage_FIFSupportsReading);
    TREVOK_LIBRARY_FUNCTION(library, FreeImage_GetBPP);
    TREVOK_LIBRARY_FUNCTION(library, FreeImage_GetBits);
    TREVOK_LIBRARY_FUNCTION(library, FreeImage_GetFIFFromFilename);
    TREVOK_LIBRARY_FUNCTION(library, FreeImage_GetFileType);
    TREVOK_LIBRARY_FUNCTION(library, FreeImage_GetHeight);
    TREVOK_LIBRARY_FUNCTION(library, FreeImage_GetPitch);
    TREVOK_LIBRARY_FUNCTION(library, FreeImage_GetScanLine);
    TREVOK_LIBRARY_FUNCTION(library, FreeImage_GetWidth);
    TREVOK_LIBRARY_FUNCTION(library, FreeImage_Load);
    TREVOK_LIBRARY_FUNCTION(library, FreeImage_Save);
    TREVOK_LIBRARY_FUNCTION(library, FreeImage_Unload);
    TREVOK_LIBRARY_FUNCTION(library, FreeImage_Initialise);

    FreeImageLibrary() {
        // Skipped when the function was not found, since calling a null pointer would crash.
        if (FreeImage_Initialise) FreeImage_Initialise(FALSE);
    }
};

const FreeImageLibrary& freeImage() { return libraryTable<FreeImageLibrary>(); }

FREE_IMAGE_FORMAT fileType(const std::string& path) {
    FREE_IMAGE_FORMAT type =
        freeImage().FreeImage_GetFileType(path.c_str(), static_cast<int>(path.size()));
    // Content wins over the name: a PNG file named as a BMP is still read as a PNG.
    if (type != FIF_UNKNOWN) return type;
    size_t dot = path.find('.');
    if (dot == std::string::npos) return FIF_UNKNOWN;
    return freeImage().FreeImage_GetFIFFromFilename(path.substr(dot + 1).c_str());
}

struct BitmapDeleter {
    // Bitmaps go back to the library that allocated them; delete or free would not match its
    // allocation.
    void operator()(FIBITMAP* bitmap) const { freeImage().FreeImage_Unload(bitmap); }
};
using BitmapPtr = std::unique_ptr<FIBITMAP, BitmapDeleter>;

// Far beyond any picture a program draws, and small enough
// (8192 x 8192) that a file whose header claims more is refused before its pixels are
// allocated, instead of costing gigabytes.
constexpr uint64_t kMaxPixels = uint64_t{1} << 26;

// The picture's size from its header alone, where the format can read just
// that; true when it is within the limit or cannot be told beforehand.
bool sizeWithinLimit(FREE_IMAGE_FORMAT type, const std::string& path) {
    if (!freeImage().FreeImage_FIFSupportsNoPixels(type)) return true;
    // With this flag FreeImage reads the dimensions but allocates no pixels, so the check itself
    // stays cheap.
    BitmapPtr header(freeImage().FreeImage_Load(type, path.c_str(), FIF_LOAD_NOPIXELS));
    if (!header) return false;
    // Widened to 64 bits before multiplying: 65536 x 65536 would wrap to 0 in 32 bits and pass.
    // 8192 x 8192 is exactly at the limit and is accepted.
    return uint64_t{freeImage().FreeImage_GetWidth(header.get())} *
               freeImage().FreeImage_GetHeight(header.get()) <=
           kMaxPixels;
}
}  // namespace

std::optional<LoadedBitmap> loadImageFile(const std::string& path) {
    FREE_IMAGE_FORMAT type = fileType(path);
    // An unknown type must be caught here, before it is used to choose a loader.
    if (type == FIF_UNKNOWN || !freeImage().FreeImage_FIFSupportsReading(type)) return std::nullopt;
    if (!sizeWithinLimit(type, path)) return std::nullopt;
    BitmapPtr bitmap(freeImage().FreeImage_Load(type, path.c_str(), 0));
    if (!bitmap) return std::nullopt;
    // The conversion makes a new bitmap, and reset then frees the old one. If it fails, the
    // original stays and the depth check below refuses it unless it already has 32 bits.
    if (FIBITMAP* converted = freeImage().FreeImage_ConvertTo32Bits(bitmap.get()))
        bitmap.reset(converted);
    if (freeImage().FreeImage_GetBPP(bitmap.get()) != 32) return std::nullopt;
    LoadedBitmap result;
    result.width = static_cast<int32_t>(freeImage().FreeImage_GetWidth(bitmap.get()));
    result.height = static_cast<int32_t>(freeImage().FreeImage_GetHeight(bitmap.get()));
    // Bytes per row, not pixels: a picture 100 wide has a pitch of 400 at 32 bits.
    result.pitch = static_cast<int32_t>(freeImage().FreeImage_GetPitch(bitmap.get()));
    const BYTE* bits = freeImage().FreeImage_GetBits(bitmap.get());
    if (!bits || result.width <= 0 || result.height <= 0) return std::nullopt;
    // Copied because the bitmap is freed on return. The cast makes the product size_t, so a large
    // picture does not overflow int32_t.
    result.bits.assign(bits, bits + static_cast<size_t>(result.pitch) * result.height);
    return result;
}

// Takes 0xAARRGGBB pixels, top row first and without padding, and writes them without their alpha.
bool savePngFile(const std::string& path, int32_t width, int32_t height,
                 const std::vector<uint32_t>& pixels) {
    // The size must match exactly, as the loops below index by width and height alone: 4 x 3 needs
    // 12 pixels.
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * height)
        return false;
    BitmapPtr bitmap(freeImage().FreeImage_Allocate(width, height, 24, 0, 0, 0));
    if (!bitmap) return false;
    // FreeImage keeps the bottom row first, each pixel blue, green, red.
    for (int32_t row = 0; row < height; ++row) {
        BYTE* to = freeImage().FreeImage_GetScanLine(bitmap.get(), height - 1 - row);
        const uint32_t* from = pixels.data() + static_cast<size_t>(row) * width;
        for (int32_t col = 0; col < width; ++col, to += 3) {
            // The casts keep the low byte after each shift: 0xFF102030 gives red 0x10, green 0x20
            // and blue 0x30.
            to[FI_RGBA_RED] = static_cast<BYTE>(from[col] >> 16);
            to[FI_RGBA_GREEN] = static_cast<BYTE>(from[col] >> 8);
            to[FI_RGBA_BLUE] = static_cast<BYTE>(from[col]);
        }
    }
    return freeImage().FreeImage_Save(FIF_PNG, bitmap.get(), path.c_str(), PNG_DEFAULT) != FALSE;
}

}  // namespace trevok::platform
