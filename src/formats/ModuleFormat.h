// The compiled module format: a blob of code and data followed by three
// lists of symbol records (defined symbols, relative fixups, absolute
// fixups). Little-endian, unaligned, no header beyond the blob's size:
//
//   int32 N, N bytes of blob,
//   int32 D, D records,  int32 R, R records,  int32 A, A records
//   record = zero-terminated name, int32 offset into the blob
//
// A count of zero or below means no records.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trevok {

// The largest blob a module may have: far beyond any program's code and data,
// and well inside the guest memory the blob must be placed in. Readers and
// tools refuse larger ones.
inline constexpr size_t kMaxModuleBlobBytes = size_t{256} << 20;

// Reads a module image in place; every read is bounds-checked and a read
// past the end leaves the reader failed.
class ModuleReader {
public:
    explicit ModuleReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    std::optional<int32_t> readInt32();
    // A name without its terminating zero; the view points into the image.
    std::optional<std::string_view> readName();
    // N bytes of blob, after the size has been read.
    std::optional<std::span<const uint8_t>> readBytes(size_t count);
    size_t position() const { return position_; }

private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};

struct ModuleRecord {
    std::string name;
    int32_t offset = 0;
};

// A whole module image as plain values, for the tools that make and show modules.
struct ModuleImage {
    std::vector<uint8_t> blob;
    std::vector<ModuleRecord> defined;
    std::vector<ModuleRecord> relative;
    std::vector<ModuleRecord> absolute;
};

// Null when the bytes are not a well-formed image (truncated, negative size).
std::optional<ModuleImage> parseModuleImage(std::span<const uint8_t> bytes);
std::vector<uint8_t> serializeModuleImage(const ModuleImage& image);

}  // namespace trevok
