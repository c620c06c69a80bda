// A small writer of Windows executables (PE32 and PE32+) for tests and fuzz
// seeds: an MS-DOS header, the PE and optional headers, a code section
// holding one `ret`, and a resource section with an RT_ICON type (left empty)
// before the RT_RCDATA entry that carries the given bytes, as a program
// built for Windows carries its module. The layout records where each
// field lies, so a test can damage exactly one thing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace trevok::testing {

enum class PeKind { Pe32, Pe32Plus };

struct PeLayout {
    size_t optionalHeader = 0;
    size_t resourceDataDirectory = 0;  // RVA and size of the resource directory
    size_t sectionTable = 0;
    size_t resourceSection = 0;  // file offset of the resource section's bytes
    // File offsets inside the resource tree.
    size_t rootDirectory = 0, typeEntry = 0, idDirectory = 0, idEntry = 0, languageDirectory = 0,
           languageEntry = 0, dataEntry = 0, data = 0;
};

struct PeImage {
    std::vector<uint8_t> bytes;
    PeLayout at;

    void put32(size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    void put16(size_t offset, uint16_t value) {
        bytes[offset] = static_cast<uint8_t>(value);
        bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
    }
};

namespace pe_writer {

constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;
constexpr uint32_t kCodeAddress = 0x1000;
constexpr uint32_t kResourceAddress = 0x2000;

inline uint32_t aligned(size_t size, uint32_t alignment) {
    return static_cast<uint32_t>((size + alignment - 1) / alignment * alignment);
}

// The resource section's bytes, offsets counting from its start.
inline std::vector<uint8_t> resourceSection(std::span<const uint8_t> data, uint32_t type,
                                            uint32_t id, PeLayout& at) {
    std::vector<uint8_t> out(0x80 + data.size(), 0);
    auto put32 = [&](size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    auto directory = [&](size_t offset, uint16_t idEntries) {
        out[offset + 14] = static_cast<uint8_t>(idEntries);
    };
    const uint32_t subdirectory = 0x80000000u;
    directory(0x00, 2);  // root: types 3 (icons) and `type`
    put32(0x10, 3), put32(0x14, subdirectory | 0x20);
    put32(0x18, type), put32(0x1c, subdirectory | 0x30);
    directory(0x20, 0);  // the icons: none
    directory(0x30, 1);  // ids of `type`
    put32(0x40, id), put32(0x44, subdirectory | 0x48);
    directory(0x48, 1);  // languages: US English
    put32(0x58, 0x409), put32(0x5c, 0x60);
    put32(0x60, kResourceAddress + 0x80);  // the data entry: RVA and size
    put32(0x64, static_cast<uint32_t>(data.size()));
    std::copy(data.begin(), data.end(), out.begin() + 0x80);
    at.rootDirectory = 0x00, at.typeEntry = 0x18, at.idDirectory = 0x30, at.idEntry = 0x40;
    at.languageDirectory = 0x48, at.languageEntry = 0x58, at.dataEntry = 0x60, at.data = 0x80;
    return out;
}

}  // namespace pe_writer

// An executable of that kind whose resource `type`/`id` holds `data`.
inline PeImage makePe(std::span<const uint8_t> data, PeKind kind, uint32_t type = 10,
                      uint32_t id = 1111) {
    using namespace pe_writer;
    PeImage image;
    PeLayout& at = image.at;
    const bool plus = kind == PeKind::Pe32Plus;
    const uint16_t optionalSize = plus ? 240 : 224;
    const size_t pe = 0x40;
    at.optionalHeader = pe + 24;
    at.sectionTable = at.optionalHeader + optionalSize;
    const size_t headersSize = aligned(at.sectionTable + 2 * 40, kFileAlignment);
    std::vector<uint8_t> resources = resourceSection(data, type, id, at);
    const uint32_t resourcesRaw = aligned(resources.size(), kFileAlignment);
    at.resourceSection = headersSize + kFileAlignment;
    for (size_t* field : {&at.rootDirectory, &at.typeEntry, &at.idDirectory, &at.idEntry,
                          &at.languageDirectory, &at.languageEntry, &at.dataEntry, &at.data})
        *field += at.resourceSection;
    image.bytes.assign(at.resourceSection + resourcesRaw, 0);
    std::copy(resources.begin(), resources.end(),
              image.bytes.begin() + static_cast<ptrdiff_t>(at.resourceSection));
    image.bytes[headersSize] = 0xc3;  // the code: ret

    image.bytes[0] = 'M', image.bytes[1] = 'Z';
    image.put32(0x3c, pe);
    image.put32(pe, 0x00004550);  // "PE\0\0"
    image.put16(pe + 4, plus ? 0x8664 : 0x14c);
    image.put16(pe + 6, 2);  // sections
    image.put16(pe + 20, optionalSize);
    image.put16(pe + 22, plus ? 0x0022 : 0x0102);  // an executable image (32-bit for PE32)

    const size_t o = at.optionalHeader;
    const uint32_t imageSize = kResourceAddress + aligned(resources.size(), kSectionAlignment);
    image.put16(o, plus ? 0x20b : 0x10b);
    image.put32(o + 4, kFileAlignment);  // size of code
    image.put32(o + 8, resourcesRaw);    // size of initialised data
    image.put32(o + 16, kCodeAddress);   // entry point
    image.put32(o + 20, kCodeAddress);   // base of code
    if (plus) {
        image.put32(o + 24, 0x40000000);  // image base (64 bits, the high half 0)
    } else {
        image.put32(o + 24, kResourceAddress);  // base of data
        image.put32(o + 28, 0x400000);          // image base
    }
    image.put32(o + 32, kSectionAlignment);
    image.put32(o + 36, kFileAlignment);
    image.put16(o + 40, 4), image.put16(o + 48, 4);  // operating system and subsystem 4.0
    image.put32(o + 56, imageSize);
    image.put32(o + 60, static_cast<uint32_t>(headersSize));
    image.put16(o + 68, 2);       // Windows GUI
    const size_t sizes = o + 72;  // stack reserve and commit, heap reserve and commit
    for (int i = 0; i < 4; ++i)
        image.put32(sizes + static_cast<size_t>(i) * (plus ? 8 : 4), 0x100000);
    const size_t count = o + (plus ? 108 : 92);
    image.put32(count, 16);
    at.resourceDataDirectory = count + 4 + 2 * 8;
    image.put32(at.resourceDataDirectory, kResourceAddress);
    image.put32(at.resourceDataDirectory + 4, static_cast<uint32_t>(resources.size()));

    auto section = [&](size_t header, const char* name, uint32_t virtualSize, uint32_t address,
                       uint32_t rawSize, uint32_t rawOffset, uint32_t flags) {
        for (size_t i = 0; name[i]; ++i) image.bytes[header + i] = static_cast<uint8_t>(name[i]);
        image.put32(header + 8, virtualSize);
        image.put32(header + 12, address);
        image.put32(header + 16, rawSize);
        image.put32(header + 20, rawOffset);
        image.put32(header + 36, flags);
    };
    section(at.sectionTable, ".text", 1, kCodeAddress, kFileAlignment,
            static_cast<uint32_t>(headersSize),
            0x60000020);  // code, execute, read
    section(at.sectionTable + 40, ".rsrc", static_cast<uint32_t>(resources.size()),
            kResourceAddress, resourcesRaw, static_cast<uint32_t>(at.resourceSection),
            0x40000040);  // initialised data, read
    return image;
}

}  // namespace trevok::testing
