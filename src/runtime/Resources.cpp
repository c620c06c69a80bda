/*
 * Reads and writes the resource table that sits behind a program's own bytes. Both find and
 * programBytes go through readTable, which accepts a table only when trailer, directory and
 * entries agree with the file's size. find then copies out one entry's bytes, while programBytes
 * needs only the recorded program size and takes the whole file when no table is accepted. write
 * builds the entire output in memory before it opens the file.
 */
#include "runtime/Resources.h"

#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace trevok::resources {

namespace {

constexpr char kMagic[8] = {'T', 'R', 'V', 'K', 'R', 'S', 'R', 'C'};
constexpr size_t kTrailerSize = 32;
constexpr size_t kEntrySize = 24;
constexpr uint32_t kVersion = 1;

struct Entry {
    uint32_t type, id;
    uint64_t offset, size;
};

struct Trailer {
    uint64_t programSize = 0;
    uint64_t directoryOffset = 0;
    uint32_t count = 0;
};

uint64_t readLE(const uint8_t* p, int bytes) {
    uint64_t value = 0;
    // Starts at the highest byte and shifts it up, so the bytes 01 02 give 0x0201 on any host.
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

void appendLE(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

bool readAt(std::ifstream& in, uint64_t offset, void* buffer, size_t size) {
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(static_cast<char*>(buffer), static_cast<std::streamsize>(size));
    // A read past the end delivers fewer bytes and also leaves the stream failed until it is
    // cleared.
    return static_cast<size_t>(in.gcount()) == size;
}

// The trailer and directory of an open file, checked against its size.
std::optional<std::pair<Trailer, std::vector<Entry>>> readTable(std::ifstream& in) {
    in.seekg(0, std::ios::end);
    auto fileSize = static_cast<uint64_t>(in.tellg());
    // A shorter file would make the subtraction of the trailer size below wrap.
    if (fileSize < kTrailerSize) return std::nullopt;
    uint8_t raw[kTrailerSize];
    if (!readAt(in, fileSize - kTrailerSize, raw, sizeof raw)) return std::nullopt;
    if (std::memcmp(raw, kMagic, sizeof kMagic) != 0) return std::nullopt;
    Trailer trailer{readLE(raw + 8, 8), readLE(raw + 16, 8), static_cast<uint32_t>(readLE(raw + 24, 4))};
    if (readLE(raw + 28, 4) != kVersion) return std::nullopt;
    uint64_t tableEnd = fileSize - kTrailerSize;
    // The directory must exactly fill the space up to the trailer. A 100-byte program with
    // resources of 10 and 20 bytes has its directory at 130 and its trailer at 178, and 48 / 24
    // matches a count of 2. Tying the count to the file's size also bounds the allocation below.
    if (trailer.directoryOffset > tableEnd || trailer.programSize > trailer.directoryOffset ||
        (tableEnd - trailer.directoryOffset) / kEntrySize != trailer.count ||
        (tableEnd - trailer.directoryOffset) % kEntrySize != 0)
        return std::nullopt;
    std::vector<uint8_t> directory(trailer.count * kEntrySize);
    if (!readAt(in, trailer.directoryOffset, directory.data(), directory.size())) return std::nullopt;
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < trailer.count; ++i) {
        const uint8_t* p = directory.data() + i * kEntrySize;
        Entry entry{static_cast<uint32_t>(readLE(p, 4)), static_cast<uint32_t>(readLE(p + 4, 4)),
                    readLE(p + 8, 8), readLE(p + 16, 8)};
        // The size is compared with the room left, not added to the offset, so a huge value cannot
        // wrap past the check.
        if (entry.offset < trailer.programSize || entry.offset > trailer.directoryOffset ||
            entry.size > trailer.directoryOffset - entry.offset)
            return std::nullopt;
        entries.push_back(entry);
    }
    return std::make_pair(trailer, std::move(entries));
}

}  // namespace

std::optional<std::vector<uint8_t>> find(const std::string& file, uint32_t type, uint32_t id) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    auto table = readTable(in);
    if (!table) return std::nullopt;
    for (const Entry& entry : table->second) {
        if (entry.type != type || entry.id != id) continue;
        std::vector<uint8_t> bytes(entry.size);
        if (!readAt(in, entry.offset, bytes.data(), bytes.size())) return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}

std::string ownExecutable() {
    char path[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string("/proc/self/exe");
}

std::optional<std::vector<uint8_t>> programBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    auto table = readTable(in);
    // A short read in readTable leaves the stream failed, and the seek and tellg below would then
    // fail too.
    in.clear();
    in.seekg(0, std::ios::end);
    uint64_t size = table ? table->first.programSize : static_cast<uint64_t>(in.tellg());
    std::vector<uint8_t> bytes(size);
    if (!readAt(in, 0, bytes.data(), bytes.size())) return std::nullopt;
    return bytes;
}

bool write(const std::string& output, std::span<const uint8_t> program,
           std::span<const Resource> list) {
    std::vector<uint8_t> out(program.begin(), program.end());
    std::vector<uint8_t> directory;
    for (const Resource& resource : list) {
        appendLE(directory, resource.type, 4);
        appendLE(directory, resource.id, 4);
        // Taken before the bytes are appended, so it is where they start in the file.
        appendLE(directory, out.size(), 8);
        appendLE(directory, resource.bytes.size(), 8);
        out.insert(out.end(), resource.bytes.begin(), resource.bytes.end());
    }
    uint64_t directoryOffset = out.size();
    out.insert(out.end(), directory.begin(), directory.end());
    out.insert(out.end(), std::begin(kMagic), std::end(kMagic));
    appendLE(out, program.size(), 8);
    appendLE(out, directoryOffset, 8);
    appendLE(out, list.size(), 4);
    appendLE(out, kVersion, 4);
    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    // Flushing forces buffered bytes out, so a failed write shows in the answer, as does a failed
    // open.
    return static_cast<bool>(file.flush());
}

}  // namespace trevok::resources
