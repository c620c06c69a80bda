#include "formats/Resources.h"

#include "formats/ElfFile.h"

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
constexpr char kSectionName[] = ".trevok.resources";
// Beside the resources of an ELF program, its own header as it was before
// the section was added, and its size then: what bind needs to take the
// program back out of a bound file (type 0 is no resource type).
constexpr uint32_t kStubHeaderType = 0;
constexpr size_t kElfHeaderSize = 64;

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
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

void appendLE(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Where a table lies: the whole file (appended to a program) or one section
// of it; offsets in the table count from the start of this range.
struct Range {
    std::ifstream& in;
    uint64_t start = 0;
    uint64_t size = 0;

    bool readAt(uint64_t offset, void* buffer, size_t count) const {
        if (offset > size || count > size - offset) return false;
        in.clear();
        in.seekg(static_cast<std::streamoff>(start + offset));
        in.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
        return static_cast<size_t>(in.gcount()) == count;
    }
};

uint64_t fileSizeOf(std::ifstream& in) {
    in.seekg(0, std::ios::end);
    auto size = in.tellg();
    return size < 0 ? 0 : static_cast<uint64_t>(size);
}

// The trailer and directory at the end of the range, checked against its size.
std::optional<std::pair<Trailer, std::vector<Entry>>> readTable(const Range& range) {
    if (range.size < kTrailerSize) return std::nullopt;
    uint8_t raw[kTrailerSize];
    if (!range.readAt(range.size - kTrailerSize, raw, sizeof raw)) return std::nullopt;
    if (std::memcmp(raw, kMagic, sizeof kMagic) != 0) return std::nullopt;
    Trailer trailer{readLE(raw + 8, 8), readLE(raw + 16, 8),
                    static_cast<uint32_t>(readLE(raw + 24, 4))};
    if (readLE(raw + 28, 4) != kVersion) return std::nullopt;
    uint64_t tableEnd = range.size - kTrailerSize;
    if (trailer.directoryOffset > tableEnd || trailer.programSize > trailer.directoryOffset ||
        (tableEnd - trailer.directoryOffset) / kEntrySize != trailer.count ||
        (tableEnd - trailer.directoryOffset) % kEntrySize != 0)
        return std::nullopt;
    std::vector<uint8_t> directory(trailer.count * kEntrySize);
    if (!range.readAt(trailer.directoryOffset, directory.data(), directory.size()))
        return std::nullopt;
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < trailer.count; ++i) {
        const uint8_t* p = directory.data() + i * kEntrySize;
        Entry entry{static_cast<uint32_t>(readLE(p, 4)), static_cast<uint32_t>(readLE(p + 4, 4)),
                    readLE(p + 8, 8), readLE(p + 16, 8)};
        if (entry.offset < trailer.programSize || entry.offset > trailer.directoryOffset ||
            entry.size > trailer.directoryOffset - entry.offset)
            return std::nullopt;
        entries.push_back(entry);
    }
    return std::make_pair(trailer, std::move(entries));
}

// The resource section of an ELF file, if it has one.
std::optional<elf::Section> resourceSection(std::ifstream& in, uint64_t fileSize) {
    uint8_t start[16];  // the identification bytes
    Range whole{in, 0, fileSize};
    if (!whole.readAt(0, start, sizeof start) || !elf::isElf64(start)) return std::nullopt;
    auto list = elf::sections([&whole](uint64_t offset, void* out,
                                       size_t size) { return whole.readAt(offset, out, size); },
                              fileSize);
    if (!list) return std::nullopt;
    for (const elf::Section& section : *list)
        if (section.name == kSectionName) return section;
    return std::nullopt;
}

// The range holding the file's table: its resource section, or else the
// whole file (a table appended to a program that is not ELF).
Range tableRange(std::ifstream& in) {
    uint64_t fileSize = fileSizeOf(in);
    if (auto section = resourceSection(in, fileSize))
        return Range{in, section->offset, section->size};
    return Range{in, 0, fileSize};
}

std::optional<std::vector<uint8_t>> readEntry(const Range& range, const Entry& entry) {
    std::vector<uint8_t> bytes(entry.size);
    if (!range.readAt(entry.offset, bytes.data(), bytes.size())) return std::nullopt;
    return bytes;
}

// Resources, directory and trailer; offsets count from `base`, where the
// first resource will lie in its range.
std::vector<uint8_t> tableBytes(std::span<const Resource> list, uint64_t base) {
    std::vector<uint8_t> out, directory;
    for (const Resource& resource : list) {
        appendLE(directory, resource.type, 4);
        appendLE(directory, resource.id, 4);
        appendLE(directory, base + out.size(), 8);
        appendLE(directory, resource.bytes.size(), 8);
        out.insert(out.end(), resource.bytes.begin(), resource.bytes.end());
    }
    uint64_t directoryOffset = base + out.size();
    out.insert(out.end(), directory.begin(), directory.end());
    out.insert(out.end(), std::begin(kMagic), std::end(kMagic));
    appendLE(out, base, 8);
    appendLE(out, directoryOffset, 8);
    appendLE(out, list.size(), 4);
    appendLE(out, kVersion, 4);
    return out;
}

bool writeFile(const std::string& output, std::span<const uint8_t> bytes) {
    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file.flush());
}

// The program an ELF file with a resource section was made from: its bytes
// up to the size it had, under its own header. After strip (or any tool that
// rewrites the file) that is gone, and the file itself is the program: its
// section is replaced when it is bound again.
std::optional<std::vector<uint8_t>> elfProgram(std::ifstream& in, uint64_t fileSize,
                                               const elf::Section& section) {
    Range range{in, section.offset, section.size};
    auto table = readTable(range);
    std::optional<std::vector<uint8_t>> header;
    if (table) {
        for (const Entry& entry : table->second)
            if (entry.type == kStubHeaderType && entry.size == kElfHeaderSize + 8)
                header = readEntry(range, entry);
    }
    uint64_t size = header ? readLE(header->data() + kElfHeaderSize, 8) : fileSize;
    if (size > section.offset || size < kElfHeaderSize) size = fileSize, header.reset();
    std::vector<uint8_t> bytes(size);
    if (!Range{in, 0, fileSize}.readAt(0, bytes.data(), bytes.size())) return std::nullopt;
    if (header) std::memcpy(bytes.data(), header->data(), kElfHeaderSize);
    return bytes;
}

}  // namespace

std::optional<std::vector<uint8_t>> find(const std::string& file, uint32_t type, uint32_t id) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    Range range = tableRange(in);
    auto table = readTable(range);
    if (!table) return std::nullopt;
    for (const Entry& entry : table->second) {
        if (entry.type == type && entry.id == id) return readEntry(range, entry);
    }
    return std::nullopt;
}

std::string ownExecutable() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length))
                      : std::string("/proc/self/exe");
}

std::optional<std::vector<uint8_t>> programBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    uint64_t fileSize = fileSizeOf(in);
    if (auto section = resourceSection(in, fileSize)) return elfProgram(in, fileSize, *section);
    auto table = readTable(Range{in, 0, fileSize});
    uint64_t size = table ? table->first.programSize : fileSize;
    std::vector<uint8_t> bytes(size);
    if (!Range{in, 0, fileSize}.readAt(0, bytes.data(), bytes.size())) return std::nullopt;
    return bytes;
}

bool write(const std::string& output, std::span<const uint8_t> program,
           std::span<const Resource> list) {
    if (!elf::isElf64(program)) {
        std::vector<uint8_t> out(program.begin(), program.end());
        std::vector<uint8_t> table = tableBytes(list, program.size());
        out.insert(out.end(), table.begin(), table.end());
        return writeFile(output, out);
    }
    std::vector<Resource> withHeader(list.begin(), list.end());
    Resource header{kStubHeaderType, 0,
                    std::vector<uint8_t>(program.begin(), program.begin() + kElfHeaderSize)};
    appendLE(header.bytes, program.size(), 8);
    withHeader.push_back(std::move(header));
    auto out = elf::withSection(program, kSectionName, tableBytes(withHeader, 0));
    return out && writeFile(output, *out);
}

}  // namespace trevok::resources
