/*
 * Writes a canvas as an uncompressed 24-bit BMP: a 54-byte header, then the rows from bottom to
 * top, each converted pixel by pixel through the canvas's own format. One row buffer is reused
 * throughout, and the canvas stays locked while its pixels are read.
 */
#include "graphics/BmpWriter.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace trevok {

namespace {
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
}  // namespace

bool writeBmp(Canvas& canvas, const std::string& path) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    const uint32_t width = static_cast<uint32_t>(canvas.width()),
                   height = static_cast<uint32_t>(canvas.height());
    // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored as 16.
    const uint32_t rowBytes = (3 * width + 3) & ~3u;
    std::vector<uint8_t> header;
    header.push_back('B');
    header.push_back('M');
    put32(header, 54 + rowBytes * height);
    put32(header, 0);
    put32(header, 54);
    put32(header, 40);
    put32(header, width);
    put32(header, height);
    put16(header, 1);
    put16(header, 24);
    // The fields above fill 30 bytes; the other 24 stay zero, which among other things means no
    // compression.
    header.resize(54, 0);
    file.write(reinterpret_cast<const char*>(header.data()),
               static_cast<std::streamsize>(header.size()));

    const PixelFormat& format = canvas.format();
    std::vector<uint8_t> row(rowBytes);
    canvas.lock();
    // A positive height in the header means the bottom row comes first.
    for (int32_t y = canvas.height() - 1; y >= 0; --y) {
        std::fill(row.begin(), row.end(), 0);
        const uint8_t* pixel = canvas.bits() + static_cast<size_t>(y) * canvas.pitch();
        for (uint32_t x = 0; x < width; ++x, pixel += format.bytesPerPixel) {
            const uint32_t argb = format.read(format, pixel);
            // BMP stores blue, green, red, so the low byte goes first and the alpha byte is
            // dropped.
            row[3 * x] = static_cast<uint8_t>(argb);
            row[3 * x + 1] = static_cast<uint8_t>(argb >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(argb >> 16);
        }
        file.write(reinterpret_cast<const char*>(row.data()),
                   static_cast<std::streamsize>(rowBytes));
    }
    canvas.unlock();
    return static_cast<bool>(file);
}

}  // namespace trevok
