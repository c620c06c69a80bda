/*
 * Finds one resource in a Windows executable held in memory and answers with a view of its bytes
 * or a sentence saying why there is none. The headers give the section table and the address of
 * the resource directory; that address is mapped to a file position, three directory levels are
 * walked from there, and the data entry's own address is mapped through the same section table.
 * Reads are unchecked, so each step first tests its range. Failures at any depth are thrown as
 * NotFound and turned into the result's problem text in findResource.
 */
#include "formats/PeFile.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <vector>

namespace trevok::pe {

namespace {

constexpr uint64_t kNewHeaderPointer = 0x3c;  // in the MS-DOS header: where the PE header lies
constexpr uint64_t kFileHeaderSize = 20;      // after the "PE\0\0" signature
constexpr uint64_t kSectionHeaderSize = 40;
// The last four bytes of this header are two 16-bit counts, of named and of numbered entries, at
// offsets 12 and 14.
constexpr uint64_t kDirectoryHeaderSize = 16;
// Four bytes of name or id, then four bytes of offset.
constexpr uint64_t kDirectoryEntrySize = 8;
constexpr uint64_t kDataEntrySize = 16;
constexpr uint16_t kPe32Magic = 0x10b;
constexpr uint16_t kPe32PlusMagic = 0x20b;
constexpr uint32_t kResourceDirectory = 2;  // index in the optional header's data directories
// Set in an entry's offset when it leads to another directory, clear when it leads to a data
// entry. It must be masked off before the offset is used.
constexpr uint32_t kSubdirectoryBit = 0x80000000u;
constexpr uint32_t kRcData = 10;

// Where the optional header keeps its count of data directories, and where
// they start, by kind of header.
struct OptionalLayout {
    uint64_t directoryCount;
    uint64_t directories;
};
// The resource directory's slot is index 2 of 8-byte slots: at 96 + 16 = 112 in a PE32 optional
// header, and at 112 + 16 = 128 in a PE32+ one.
constexpr OptionalLayout kPe32Layout{92, 96};
constexpr OptionalLayout kPe32PlusLayout{108, 112};

// A reason the file holds no such resource; caught at the one entry point.
struct NotFound {
    std::string reason;
};

[[noreturn]] void damaged(const std::string& what) {
    throw NotFound{"damaged Windows executable: " + what};
}

// A view of the caller's bytes with little-endian reads. Only holds checks a range; u16, u32 and
// part trust their offsets, so a caller must have established the range before using them.
class FileBytes {
public:
    explicit FileBytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool holds(uint64_t offset, uint64_t size) const {
        // Testing the offset first keeps the subtraction from going below zero, and no sum is
        // formed that could wrap.
        return offset <= bytes_.size() && size <= bytes_.size() - offset;
    }
    uint16_t u16(uint64_t offset) const {
        return static_cast<uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
    }
    uint32_t u32(uint64_t offset) const {
        return uint32_t{u16(offset)} | uint32_t{u16(offset + 2)} << 16;
    }
    std::span<const uint8_t> part(uint64_t offset, uint64_t size) const {
        return bytes_.subspan(offset, size);
    }
    uint64_t size() const { return bytes_.size(); }

private:
    std::span<const uint8_t> bytes_;
};

struct Section {
    uint64_t address = 0;  // relative virtual address
    uint64_t rawOffset = 0;
    uint64_t rawSize = 0;  // the bytes the file holds, clamped to the file
};

std::string hex(uint64_t value) {
    char text[20];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

std::string resourceName(uint32_t type, uint32_t id) {
    return "resource " +
           (type == kRcData ? std::string("RT_RCDATA") : "type " + std::to_string(type)) + " " +
           std::to_string(id);
}

struct Headers {
    std::vector<Section> sections;
    uint32_t resourceAddress = 0;
    uint32_t resourceSize = 0;
};

// Follows the headers in file order, since each one's position comes from the one before: MS-DOS
// header, PE signature and file header, optional header, section table. A resourceAddress left at
// 0 means the file declares no resource directory.
Headers readHeaders(const FileBytes& file) {
    if (!file.holds(kNewHeaderPointer, 4)) damaged("cut short inside its MS-DOS header");
    const uint64_t pe = file.u32(kNewHeaderPointer);
    if (!file.holds(pe, 4 + kFileHeaderSize))
        damaged("its PE header (at " + hex(pe) + ") lies outside the file");
    // The signature "PE\0\0" read as a little-endian number: 'P' is 0x50 and 'E' is 0x45.
    if (file.u32(pe) != 0x00004550)
        throw NotFound{"an MS-DOS executable, not a Windows one (no PE header)"};
    const uint64_t sectionCount = file.u16(pe + 4 + 2);
    const uint64_t optionalSize = file.u16(pe + 4 + 16);
    const uint64_t optional = pe + 4 + kFileHeaderSize;
    // At least two bytes are needed for the magic number read next.
    if (!file.holds(optional, optionalSize) || optionalSize < 2)
        damaged("its optional header lies outside the file");
    const uint16_t magic = file.u16(optional);
    if (magic != kPe32Magic && magic != kPe32PlusMagic)
        damaged("unknown optional header kind " + hex(magic));
    const OptionalLayout layout = magic == kPe32Magic ? kPe32Layout : kPe32PlusLayout;

    Headers headers;
    const uint64_t resourceEntry = layout.directories + kResourceDirectory * 8;
    // The slot is read only if the optional header reaches the count, the count covers index 2,
    // and the header is long enough to contain the slot. Otherwise the file is treated as having
    // no resources rather than as damaged.
    if (optionalSize >= layout.directoryCount + 4 &&
        file.u32(optional + layout.directoryCount) > kResourceDirectory &&
        optionalSize >= resourceEntry + 8) {
        headers.resourceAddress = file.u32(optional + resourceEntry);
        headers.resourceSize = file.u32(optional + resourceEntry + 4);
    }
    // The section table starts after the optional header's declared size, not after the size usual
    // for its kind.
    const uint64_t table = optional + optionalSize;
    if (!file.holds(table, sectionCount * kSectionHeaderSize))
        damaged("its section table lies outside the file");
    for (uint64_t i = 0; i < sectionCount; ++i) {
        const uint64_t header = table + i * kSectionHeaderSize;
        Section section{file.u32(header + 12), file.u32(header + 20), file.u32(header + 16)};
        // Bytes the file lacks are not there to be read, whatever the header says.
        section.rawSize = section.rawOffset > file.size()
                              ? 0
                              : std::min(section.rawSize, file.size() - section.rawOffset);
        headers.sections.push_back(section);
    }
    return headers;
}

// The section whose bytes in the file hold [address, address + size).
std::optional<Section> sectionHolding(const std::vector<Section>& sections, uint64_t address,
                                      uint64_t size) {
    for (const Section& section : sections) {
        // The distance into the section is checked against rawSize before it is subtracted from
        // it. Addresses that exist only in memory, beyond the section's bytes in the file,
        // therefore match nothing.
        if (address >= section.address && address - section.address <= section.rawSize &&
            size <= section.rawSize - (address - section.address))
            return section;
    }
    return std::nullopt;
}

// The resource tree: every offset counts from the start of the resource
// directory and must lie in the bytes of the section that holds it.
class ResourceTree {
public:
    ResourceTree(const FileBytes& file, uint64_t start, uint64_t size)
        : file_(file), start_(start), size_(size) {}

    // The offset of the subdirectory (or data entry) an entry of `directory` names.
    std::optional<uint32_t> entryFor(uint32_t directory, std::optional<uint32_t> id) {
        enter(directory);
        const uint64_t header = start_ + directory;
        // Named and numbered entries lie in one run, so both counts are added. Each is 16 bits,
        // and the sum is made in 64.
        const uint64_t count = uint64_t{file_.u16(header + 12)} + file_.u16(header + 14);
        if (!within(directory + kDirectoryHeaderSize, count * kDirectoryEntrySize))
            damaged("a resource directory's entries lie outside its section");
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t entry = header + kDirectoryHeaderSize + i * kDirectoryEntrySize;
            const uint32_t name = file_.u32(entry);
            if (!id || name == *id) return file_.u32(entry + 4);
        }
        return std::nullopt;
    }

    uint64_t start() const { return start_; }
    bool within(uint64_t offset, uint64_t size) const {
        return offset <= size_ && size <= size_ - offset;
    }

private:
    void enter(uint32_t directory) {
        // Each directory may be entered once per tree, so an entry pointing back to the root at
        // offset 0 ends the walk here.
        if (!visited_.insert(directory).second) damaged("its resource tree loops back on itself");
        if (!within(directory, kDirectoryHeaderSize))
            damaged("a resource directory lies outside its section");
    }

    // Held by reference, so the FileBytes must outlive the tree.
    const FileBytes& file_;
    uint64_t start_, size_;
    std::set<uint32_t> visited_;
};

ResourceLookup lookUp(const FileBytes& file, uint32_t type, uint32_t id) {
    // The length is capped at the file's size because part would otherwise be asked for two bytes
    // of an empty or one-byte file.
    if (!looksLikeExecutable(file.part(0, std::min<uint64_t>(file.size(), 2))))
        throw NotFound{"not a Windows executable"};
    const Headers headers = readHeaders(file);
    if (headers.resourceAddress == 0)
        throw NotFound{"a Windows executable with no resources (no module in it)"};
    auto home = sectionHolding(headers.sections, headers.resourceAddress, kDirectoryHeaderSize);
    if (!home)
        damaged("its resource directory (at " + hex(headers.resourceAddress) +
                ") lies in no section of the file");
    // For example, a directory at 0x3010 in a section at address 0x3000 with raw offset 0x800 and
    // raw size 0x200 gives a tree that starts at file offset 0x810 and is 0x1f0 bytes long.
    const uint64_t offsetInSection = headers.resourceAddress - home->address;
    ResourceTree tree(file, home->rawOffset + offsetInSection, home->rawSize - offsetInSection);

    const std::string name = resourceName(type, id);
    const std::string absent = "no module in it (the executable has no " + name + ")";
    // A missing type or id is an ordinary absence, reported with the same text. An entry of the
    // wrong kind, or an id with no language under it, is reported as damage.
    auto typeEntry = tree.entryFor(0, type);
    if (!typeEntry) throw NotFound{absent};
    if (!(*typeEntry & kSubdirectoryBit))
        damaged(name + ": its type has data where a directory belongs");
    auto idEntry = tree.entryFor(*typeEntry & ~kSubdirectoryBit, id);
    if (!idEntry) throw NotFound{absent};
    if (!(*idEntry & kSubdirectoryBit)) damaged(name + " has data where its languages belong");
    auto language = tree.entryFor(*idEntry & ~kSubdirectoryBit, std::nullopt);
    if (!language) damaged(name + " has no language entry");
    if (*language & kSubdirectoryBit) damaged(name + " has a directory where its data belongs");
    if (!tree.within(*language, kDataEntrySize))
        damaged(name + ": its data entry lies outside its section");
    const uint64_t entry = tree.start() + *language;
    // The data entry stores an address relative to the loaded image, unlike the tree's offsets, so
    // it goes through the section table again and may lie in another section.
    const uint32_t address = file.u32(entry), size = file.u32(entry + 4);
    auto dataHome = sectionHolding(headers.sections, address, size);
    if (!dataHome)
        damaged(name + ": its " + std::to_string(size) + " bytes at " + hex(address) +
                " lie outside the file");
    // The view points into the caller's buffer, not into FileBytes, so it stays valid as long as
    // that buffer does.
    return ResourceLookup{file.part(dataHome->rawOffset + (address - dataHome->address), size), {}};
}

}  // namespace

bool looksLikeExecutable(std::span<const uint8_t> file) {
    return file.size() >= 2 && file[0] == 'M' && file[1] == 'Z';
}

ResourceLookup findResource(std::span<const uint8_t> file, uint32_t type, uint32_t id) {
    try {
        return lookUp(FileBytes(file), type, id);
    } catch (const NotFound& notFound) {
        return ResourceLookup{{}, notFound.reason};
    }
}

}  // namespace trevok::pe
