// The section table of a 64-bit little-endian ELF file (the runtime's own
// executables), just enough to find a named section and to add one. The
// stand-alone executable keeps its program in such a section: unlike bytes
// appended after the image, a section survives strip.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trevok::elf {

struct Section {
    std::string name;
    uint32_t type = 0;
    uint64_t offset = 0;  // in the file
    uint64_t size = 0;
};

// Reads `size` bytes at `offset` of a file of `fileSize` bytes; false when
// they are not all there.
using ReadAt = std::function<bool(uint64_t offset, void* out, size_t size)>;

// True when the first bytes are a 64-bit little-endian ELF header.
bool isElf64(std::span<const uint8_t> start);

// The sections, or null when the file is not such an ELF file or its table
// is damaged (anything outside the file).
std::optional<std::vector<Section>> sections(const ReadAt& read, uint64_t fileSize);
std::optional<std::vector<Section>> sections(std::span<const uint8_t> file);

// The file with a section `name` holding `contents` (not loaded, no flags):
// replaced if there is one, else added. The section, a new name table and
// a new section table go after the file's bytes; the rest stays as it was.
// Null when the file is not a well-formed 64-bit ELF file.
std::optional<std::vector<uint8_t>> withSection(std::span<const uint8_t> file,
                                                std::string_view name,
                                                std::span<const uint8_t> contents);

}  // namespace trevok::elf
