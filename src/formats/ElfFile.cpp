/*
 * Reads the section headers and the name table through a caller-supplied reader, and checks each
 * range against the file's size before using it. Listing sections and adding one both start from
 * readTable(). Adding works on a copy of the file: the new contents, names and section headers are
 * appended, and the ELF header is rewritten last to point at them. Replaced contents stay in the
 * file without a header that refers to them.
 */
#include "formats/ElfFile.h"

#include <elf.h>

#include <cstring>

namespace trevok::elf {

namespace {

// Subtracting after the first test avoids offset + size, which could wrap for huge values and
// appear to fit.
bool inFile(uint64_t offset, uint64_t size, uint64_t fileSize) {
    return offset <= fileSize && size <= fileSize - offset;
}

struct Table {
    Elf64_Ehdr header{};
    std::vector<Elf64_Shdr> headers;
    std::vector<char> names;  // the section name table's bytes
};

std::optional<Table> readTable(const ReadAt& read, uint64_t fileSize) {
    Table table;
    if (!read(0, &table.header, sizeof table.header)) return std::nullopt;
    const Elf64_Ehdr& header = table.header;
    if (!isElf64({reinterpret_cast<const uint8_t*>(&header), sizeof header})) return std::nullopt;
    // The headers are read straight into an Elf64_Shdr array, so the entry size must match
    // exactly. The name table's index must be valid because it is used as a subscript below.
    if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0 ||
        header.e_shstrndx >= header.e_shnum ||
        !inFile(header.e_shoff, uint64_t{header.e_shnum} * sizeof(Elf64_Shdr), fileSize))
        return std::nullopt;
    table.headers.resize(header.e_shnum);
    if (!read(header.e_shoff, table.headers.data(), table.headers.size() * sizeof(Elf64_Shdr)))
        return std::nullopt;
    const Elf64_Shdr& names = table.headers[header.e_shstrndx];
    // The size comes from the file, so it is capped at 64 MiB before memory is allocated for it.
    if (!inFile(names.sh_offset, names.sh_size, fileSize) || names.sh_size > (64u << 20))
        return std::nullopt;
    table.names.resize(names.sh_size);
    if (!read(names.sh_offset, table.names.data(), table.names.size())) return std::nullopt;
    return table;
}

std::string nameAt(const Table& table, uint32_t offset) {
    // An offset outside the table gives an empty name, and a name without a terminator stops at
    // the table's end.
    if (offset >= table.names.size()) return {};
    const char* start = table.names.data() + offset;
    return std::string(start, strnlen(start, table.names.size() - offset));
}

// The reader holds only a view, so the file's bytes must outlive it.
ReadAt memoryReader(std::span<const uint8_t> file) {
    return [file](uint64_t offset, void* out, size_t size) {
        if (!inFile(offset, size, file.size())) return false;
        std::memcpy(out, file.data() + offset, size);
        return true;
    };
}

// Copies the value's bytes as they lie in memory, which is the file's layout on a little-endian
// host.
template <typename T>
void append(std::vector<uint8_t>& out, const T& value) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

void padTo(std::vector<uint8_t>& out, size_t alignment) {
    while (out.size() % alignment) out.push_back(0);
}

}  // namespace

bool isElf64(std::span<const uint8_t> start) {
    // Only the identification bytes are examined, so a true result says nothing about the rest of
    // the header.
    return start.size() >= EI_NIDENT && std::memcmp(start.data(), ELFMAG, SELFMAG) == 0 &&
           start[EI_CLASS] == ELFCLASS64 && start[EI_DATA] == ELFDATA2LSB;
}

std::optional<std::vector<Section>> sections(const ReadAt& read, uint64_t fileSize) {
    auto table = readTable(read, fileSize);
    if (!table) return std::nullopt;
    std::vector<Section> list;
    for (const Elf64_Shdr& header : table->headers) {
        // A NOBITS section occupies no file space, so its offset and size need not fit in the
        // file.
        if (header.sh_type != SHT_NOBITS && !inFile(header.sh_offset, header.sh_size, fileSize))
            return std::nullopt;
        list.push_back(Section{nameAt(*table, header.sh_name), header.sh_type, header.sh_offset,
                               header.sh_size});
    }
    return list;
}

std::optional<std::vector<Section>> sections(std::span<const uint8_t> file) {
    return sections(memoryReader(file), file.size());
}

std::optional<std::vector<uint8_t>> withSection(std::span<const uint8_t> file,
                                                std::string_view name,
                                                std::span<const uint8_t> contents) {
    auto table = readTable(memoryReader(file), file.size());
    if (!table) return std::nullopt;
    // The header count stands for "not found". If several sections share the name, the last one is
    // replaced.
    size_t index = table->headers.size();
    for (size_t i = 0; i < table->headers.size(); ++i)
        if (nameAt(*table, table->headers[i].sh_name) == name) index = i;
    if (index == table->headers.size()) {
        // Section indexes from SHN_LORESERVE upwards are reserved, so the enlarged table must stay
        // below that.
        if (table->headers.size() + 1 >= SHN_LORESERVE) return std::nullopt;
        Elf64_Shdr added{};
        // The name's offset is the table's old size, so it has to be taken before the name is
        // appended.
        added.sh_name = static_cast<uint32_t>(table->names.size());
        added.sh_type = SHT_PROGBITS;
        added.sh_addralign = 1;
        table->headers.push_back(added);
        table->names.insert(table->names.end(), name.begin(), name.end());
        table->names.push_back('\0');
    }

    std::vector<uint8_t> out(file.begin(), file.end());
    // For a file of 1001 bytes, 10 bytes of contents and 20 of names, the contents go at 1008, the
    // names at 1018 and the section headers, after padding from 1038, at 1040.
    padTo(out, 8);
    // Taken only after the possible push_back above, which may move the headers and leave an
    // earlier reference dangling.
    Elf64_Shdr& section = table->headers[index];
    section.sh_offset = out.size();
    section.sh_size = contents.size();
    out.insert(out.end(), contents.begin(), contents.end());
    Elf64_Shdr& names = table->headers[table->header.e_shstrndx];
    names.sh_offset = out.size();
    names.sh_size = table->names.size();
    out.insert(out.end(), table->names.begin(), table->names.end());
    padTo(out, 8);
    table->header.e_shoff = out.size();
    table->header.e_shnum = static_cast<uint16_t>(table->headers.size());
    for (const Elf64_Shdr& header : table->headers) append(out, header);
    // The header keeps its size and place, so overwriting it shifts nothing that other offsets
    // refer to.
    std::memcpy(out.data(), &table->header, sizeof table->header);
    return out;
}

}  // namespace trevok::elf
