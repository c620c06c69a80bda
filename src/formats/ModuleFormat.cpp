/*
 * Converts between a module's bytes and plain values. Parsing goes through a reader that advances
 * only when a read succeeds, and gives up at the first one that fails. Writing emits the same
 * sequence, the blob and then the defined, relative and absolute lists, so the two directions must
 * change together.
 */
#include "formats/ModuleFormat.h"

#include <cstring>

namespace trevok {

std::optional<int32_t> ModuleReader::readInt32() {
    // position_ never passes the end, so the subtraction cannot wrap, whereas position_ + 4 might
    // exceed the size.
    if (bytes_.size() - position_ < 4) return std::nullopt;
    // Built byte by byte, so neither alignment nor host byte order matters: 10 01 00 00 gives
    // 0x110, or 272.
    uint32_t value = uint32_t{bytes_[position_]} | uint32_t{bytes_[position_ + 1]} << 8 |
                     uint32_t{bytes_[position_ + 2]} << 16 | uint32_t{bytes_[position_ + 3]} << 24;
    position_ += 4;
    return static_cast<int32_t>(value);
}

std::optional<std::string_view> ModuleReader::readName() {
    const auto* start = bytes_.data() + position_;
    const void* zero = std::memchr(start, 0, bytes_.size() - position_);
    if (!zero) return std::nullopt;
    size_t length = static_cast<const uint8_t*>(zero) - start;
    // Steps over the terminator as well, so an empty name still consumes one byte.
    position_ += length + 1;
    return std::string_view(reinterpret_cast<const char*>(start), length);
}

std::optional<std::span<const uint8_t>> ModuleReader::readBytes(size_t count) {
    if (bytes_.size() - position_ < count) return std::nullopt;
    auto part = bytes_.subspan(position_, count);
    position_ += count;
    return part;
}

namespace {
bool readRecords(ModuleReader& reader, std::vector<ModuleRecord>& records) {
    auto count = reader.readInt32();
    if (!count) return false;
    // Nothing is reserved from the count: an exaggerated one simply fails when the bytes run out.
    for (int32_t i = 0; i < *count; ++i) {
        auto name = reader.readName();
        // The offset is read only after a name was found, so the single test below covers both
        // failures.
        auto offset = name ? reader.readInt32() : std::nullopt;
        if (!offset) return false;
        records.push_back(ModuleRecord{std::string(*name), *offset});
    }
    return true;
}

void appendInt32(std::vector<uint8_t>& out, int32_t value) {
    // Shifting the unsigned form gives negative values their two's complement bytes: -2 becomes FE
    // FF FF FF.
    auto word = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(word >> shift));
}

void appendRecords(std::vector<uint8_t>& out, const std::vector<ModuleRecord>& records) {
    appendInt32(out, static_cast<int32_t>(records.size()));
    for (const ModuleRecord& record : records) {
        // Name "AB" with offset 5 becomes 41 42 00 05 00 00 00. A name must hold no zero byte
        // itself, since reading stops at the first one.
        out.insert(out.end(), record.name.begin(), record.name.end());
        out.push_back(0);
        appendInt32(out, record.offset);
    }
}
}  // namespace

std::optional<ModuleImage> parseModuleImage(std::span<const uint8_t> bytes) {
    ModuleReader reader(bytes);
    auto size = reader.readInt32();
    // The sign is tested before the cast, which would turn -1 into an enormous size.
    if (!size || *size < 0 || static_cast<size_t>(*size) > kMaxModuleBlobBytes) return std::nullopt;
    auto blob = reader.readBytes(static_cast<size_t>(*size));
    if (!blob) return std::nullopt;
    ModuleImage image;
    image.blob.assign(blob->begin(), blob->end());
    // The lists carry no tags and are told apart by order alone. Bytes after the third list are
    // ignored.
    if (!readRecords(reader, image.defined) || !readRecords(reader, image.relative) ||
        !readRecords(reader, image.absolute))
        return std::nullopt;
    return image;
}

std::vector<uint8_t> serializeModuleImage(const ModuleImage& image) {
    std::vector<uint8_t> out;
    appendInt32(out, static_cast<int32_t>(image.blob.size()));
    out.insert(out.end(), image.blob.begin(), image.blob.end());
    appendRecords(out, image.defined);
    appendRecords(out, image.relative);
    appendRecords(out, image.absolute);
    return out;
}

}  // namespace trevok
