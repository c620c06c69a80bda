/*
 * Converts an ELF32 i386 relocatable object held in memory into a ModuleImage. moduleFromElf is
 * the entry: it builds an ElfObject over the caller's bytes and runs convert, which reads headers
 * and symbols, gives sections their blob offsets, records defined symbols and finally turns
 * relocations into named fixups. The steps share the section, symbol and placement tables, and the
 * later ones rely on what the earlier ones filled in. An object that is refused throws a Failure,
 * which reaches the caller as text.
 */
#include "ElfModule.h"

#include "formats/ModuleFormat.h"

#include <elf.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace trevok::tools {

namespace {

constexpr uint32_t kPage = 4096;

// Carries the reason an object is refused from any depth of the conversion to moduleFromElf, which
// catches it and returns the text.
struct Failure {
    std::string message;
};

// Offsets grow in 64 bits and are held to the module limit after every step,
// so no size or alignment an object claims can wrap them.
uint64_t alignUp(uint64_t value, uint64_t alignment) {
    if (alignment < 2) return value;
    if ((alignment & (alignment - 1)) != 0) throw Failure{"an alignment is not a power of two"};
    // Adding alignment - 1 and clearing the low bits rounds up: 0x1a5 with alignment 16 becomes
    // 0x1b4, then 0x1b0. The mask works for powers of two only, hence the test above.
    return (value + alignment - 1) & ~(alignment - 1);
}

void checkModuleSize(uint64_t bytes) {
    if (bytes > kMaxModuleBlobBytes)
        throw Failure{"the module would be larger than " +
                      std::to_string(kMaxModuleBlobBytes >> 20) + " MiB"};
}

class ElfObject {
public:
    // The span is borrowed, so the object's bytes must stay alive until convert returns.
    explicit ElfObject(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    // Runs once per ElfObject, since the result is moved out of image_ at the end. Relocations
    // come last because they need every placement and edit addends in the blob that layOut has
    // filled.
    ModuleImage convert() {
        readHeaders();
        readSymbols();
        layOut();
        defineGlobals();
        defineLocalFunctions();
        for (uint32_t i = 0; i < sections_.size(); ++i) {
            // sh_info is the index of the section a relocation table patches. Tables for sections
            // left out of the blob, such as debug data or .eh_frame, are skipped, so their
            // relocation types cannot cause a refusal.
            if (sections_[i].sh_type == SHT_REL && isPlaced(sections_[i].sh_info))
                applyRelocations(i);
            if (sections_[i].sh_type == SHT_RELA && isPlaced(sections_[i].sh_info))
                throw Failure{"RELA relocations are not used by i386 objects"};
        }
        return std::move(image_);
    }

private:
    template <typename T>
    T read(uint64_t offset) const {
        if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T))
            throw Failure{"the object file is truncated"};
        T value;
        std::memcpy(&value, bytes_.data() + offset, sizeof(T));
        return value;
    }

    std::string stringAt(const Elf32_Shdr& table, uint32_t offset) const {
        // The sum is taken in 64 bits, so a table near the 4 GiB mark cannot wrap back into range.
        if (offset >= table.sh_size || uint64_t{table.sh_offset} + table.sh_size > bytes_.size())
            throw Failure{"a name lies outside its string table"};
        const char* start = reinterpret_cast<const char*>(bytes_.data()) + table.sh_offset + offset;
        // strnlen stops at the end of the table, so a last name without a terminator is cut there
        // and not read past it.
        return std::string(start, strnlen(start, table.sh_size - offset));
    }

    void readHeaders() {
        auto header = read<Elf32_Ehdr>(0);
        if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
            header.e_ident[EI_CLASS] != ELFCLASS32 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
            header.e_type != ET_REL || header.e_machine != EM_386)
            throw Failure{"not an ELF32 i386 relocatable object (compile with gcc -m32 -c)"};
        // This also rejects an empty section table, as no index is below a count of zero. The
        // entry size must match because the loop below steps by sizeof(Elf32_Shdr).
        if (header.e_shentsize != sizeof(Elf32_Shdr) || header.e_shstrndx >= header.e_shnum)
            throw Failure{"the section table is damaged"};
        for (uint32_t i = 0; i < header.e_shnum; ++i)
            sections_.push_back(
                read<Elf32_Shdr>(header.e_shoff + uint64_t{i} * sizeof(Elf32_Shdr)));
        for (const Elf32_Shdr& section : sections_)
            sectionNames_.push_back(stringAt(sections_[header.e_shstrndx], section.sh_name));
    }

    // Fills three vectors in step, one entry per symbol, unnamed and null entries included, so
    // that an index taken from a relocation selects the right symbol, name and file.
    void readSymbols() {
        for (uint32_t i = 0; i < sections_.size(); ++i) {
            if (sections_[i].sh_type != SHT_SYMTAB) continue;
            symbolTable_ = i;
            const Elf32_Shdr& table = sections_[i];
            if (table.sh_link >= sections_.size()) throw Failure{"the symbol table has no names"};
            std::string file;
            for (uint32_t offset = 0; offset + sizeof(Elf32_Sym) <= table.sh_size;
                 offset += sizeof(Elf32_Sym)) {
                auto symbol = read<Elf32_Sym>(uint64_t{table.sh_offset} + offset);
                symbols_.push_back(symbol);
                symbolNames_.push_back(stringAt(sections_[table.sh_link], symbol.st_name));
                // A file's local symbols follow its file symbol.
                if (ELF32_ST_TYPE(symbol.st_info) == STT_FILE) file = symbolNames_.back();
                symbolFiles_.push_back(file);
            }
        }
        if (symbols_.empty()) throw Failure{"the object has no symbol table"};
    }

    bool isGlobal(const Elf32_Sym& symbol) const {
        auto binding = ELF32_ST_BIND(symbol.st_info);
        return binding == STB_GLOBAL || binding == STB_WEAK;
    }

    // Selects by flag, name and type what goes into the blob. Sections without SHF_ALLOC, such as
    // debug data, are dropped first, then notes and unwind data; constructor and destructor tables
    // stop the whole conversion instead of being dropped silently.
    bool isModuleSection(uint32_t index) const {
        const Elf32_Shdr& section = sections_[index];
        const std::string& name = sectionNames_[index];
        if (!(section.sh_flags & SHF_ALLOC)) return false;
        if (name.starts_with(".note") || name == ".eh_frame") return false;
        if (section.sh_type == SHT_INIT_ARRAY || section.sh_type == SHT_FINI_ARRAY ||
            section.sh_type == SHT_PREINIT_ARRAY)
            throw Failure{"static constructors and destructors (" + name + ") are not supported"};
        return section.sh_type == SHT_PROGBITS || section.sh_type == SHT_NOBITS;
    }

    bool isPlaced(uint32_t index) const { return placement_.count(index) != 0; }

    uint32_t mainSection() const {
        for (uint32_t i = 0; i < symbols_.size(); ++i) {
            const Elf32_Sym& symbol = symbols_[i];
            if (symbolNames_[i] != "__MAIN" || !isGlobal(symbol) || symbol.st_shndx == SHN_UNDEF)
                continue;
            if (symbol.st_shndx >= sections_.size() ||
                !(sections_[symbol.st_shndx].sh_flags & SHF_EXECINSTR))
                throw Failure{"__MAIN is not a function"};
            // layOut puts this whole section at blob offset 0, so __MAIN is at offset 0 only if
            // nothing precedes it in its section.
            if (symbol.st_value != 0)
                throw Failure{
                    "__MAIN does not start its section (compile with -ffunction-sections)"};
            return symbol.st_shndx;
        }
        throw Failure{"the object defines no __MAIN function"};
    }

    // Aligns the running offset, records it for the section and moves it past the section's size.
    // From offset 0x1a5, a section of 0x20 bytes aligned to 16 gets 0x1b0 and leaves 0x1d0.
    void place(uint32_t index, uint64_t& offset) {
        offset = alignUp(offset, sections_[index].sh_addralign);
        checkModuleSize(offset);
        placement_[index] = static_cast<uint32_t>(offset);
        offset += sections_[index].sh_size;
        checkModuleSize(offset);
    }

    // __MAIN's section, the other code, read-only data; then, from a page
    // boundary, initialised and zeroed writable data and common symbols.
    void layOut() {
        uint32_t main = mainSection();
        uint64_t offset = 0;
        place(main, offset);
        std::vector<uint32_t> code, constant, data, zeroed;
        for (uint32_t i = 0; i < sections_.size(); ++i) {
            // The main section is already placed; placing it again would move it away from offset
            // 0.
            if (i == main || !isModuleSection(i)) continue;
            const Elf32_Shdr& section = sections_[i];
            if (section.sh_flags & SHF_EXECINSTR) code.push_back(i);
            else if (!(section.sh_flags & SHF_WRITE)) constant.push_back(i);
            else if (section.sh_type == SHT_NOBITS) zeroed.push_back(i);
            else data.push_back(i);
        }
        for (uint32_t i : code) place(i, offset);
        for (uint32_t i : constant) place(i, offset);
        bool hasCommon = false;
        for (const Elf32_Sym& symbol : symbols_) hasCommon |= symbol.st_shndx == SHN_COMMON;
        // The padding is added only when writable content follows. With code and constants ending
        // at 0x1a5, data starts at 0x1000; without writable content the blob ends at 0x1a5.
        if (!data.empty() || !zeroed.empty() || hasCommon) offset = alignUp(offset, kPage);
        for (uint32_t i : data) place(i, offset);
        for (uint32_t i : zeroed) place(i, offset);
        for (uint32_t i = 0; i < symbols_.size(); ++i) {
            if (symbols_[i].st_shndx != SHN_COMMON) continue;
            // For a common symbol st_value holds the required alignment, not an address.
            offset = alignUp(offset, symbols_[i].st_value);
            checkModuleSize(offset);
            commonOffset_[i] = static_cast<uint32_t>(offset);
            offset += symbols_[i].st_size;
            checkModuleSize(offset);
        }
        // The zero fill already gives NOBITS sections, common symbols and alignment gaps their
        // contents, so the loop below copies PROGBITS sections only.
        image_.blob.assign(static_cast<size_t>(offset), 0);
        for (auto [index, at] : placement_) {
            const Elf32_Shdr& section = sections_[index];
            if (section.sh_type != SHT_PROGBITS || section.sh_size == 0) continue;
            if (uint64_t{section.sh_offset} + section.sh_size > bytes_.size())
                throw Failure{"section " + sectionNames_[index] + " lies outside the file"};
            std::memcpy(image_.blob.data() + at, bytes_.data() + section.sh_offset,
                        section.sh_size);
        }
    }

    // A module keeps the names of its functions, so that an error can say
    // where it happened. Static functions are named "file.c:name": a text no
    // fixup refers to, so two files' statics and the globals never meet.
    void defineLocalFunctions() {
        for (uint32_t i = 0; i < symbols_.size(); ++i) {
            const Elf32_Sym& symbol = symbols_[i];
            if (isGlobal(symbol) || ELF32_ST_TYPE(symbol.st_info) != STT_FUNC ||
                symbolNames_[i].empty())
                continue;
            if (symbol.st_shndx >= sections_.size() || !isPlaced(symbol.st_shndx)) continue;
            std::string file = symbolFiles_[i].empty() ? "static" : symbolFiles_[i];
            // A copy the compiler made ("draw.constprop.0", "draw.part.0") is named for its source.
            std::string name = symbolNames_[i].substr(0, symbolNames_[i].find('.'));
            image_.defined.push_back(ModuleRecord{
                file + ":" + name,
                static_cast<int32_t>(placement_.at(symbol.st_shndx) + symbol.st_value)});
        }
    }

    // Records defined global and weak symbols under their plain names, the same text fixupTarget
    // returns for them. Undefined ones are passed over, so a fixup naming one stays an import.
    void defineGlobals() {
        for (uint32_t i = 0; i < symbols_.size(); ++i) {
            const Elf32_Sym& symbol = symbols_[i];
            if (!isGlobal(symbol) || symbol.st_shndx == SHN_UNDEF) continue;
            if (symbol.st_shndx == SHN_ABS)
                throw Failure{"absolute symbol " + symbolNames_[i] +
                              " cannot be placed in a module"};
            std::optional<uint32_t> offset;
            if (symbol.st_shndx == SHN_COMMON) offset = commonOffset_.at(i);
            else if (isPlaced(symbol.st_shndx)) {
                // Equality is allowed: a symbol may mark the end of its section.
                if (symbol.st_value > sections_[symbol.st_shndx].sh_size)
                    throw Failure{"symbol " + symbolNames_[i] + " lies outside its section"};
                offset = placement_.at(symbol.st_shndx) + symbol.st_value;
            }
            if (!offset) continue;
            image_.defined.push_back(ModuleRecord{symbolNames_[i], static_cast<int32_t>(*offset)});
        }
    }

    // The name a fixup refers to a section by, defined once on first use.
    std::string sectionSymbol(uint32_t index) {
        auto found = sectionSymbols_.find(index);
        if (found != sectionSymbols_.end()) return found->second;
        std::string name = sectionNames_[index];
        // The first ".rodata" keeps its name; another section of that name with index 7 becomes
        // ".rodata#7", so fixups cannot mix up the two.
        if (!usedSectionNames_.insert(name).second) name += "#" + std::to_string(index);
        sectionSymbols_[index] = name;
        image_.defined.push_back(ModuleRecord{name, static_cast<int32_t>(placement_.at(index))});
        return name;
    }

    static const char* relocationName(uint32_t type) {
        switch (type) {
            case R_386_GOT32: return "R_386_GOT32";
            case R_386_GOTOFF: return "R_386_GOTOFF";
            case R_386_GOTPC: return "R_386_GOTPC";
            case R_386_TLS_LE: return "R_386_TLS_LE";
            case R_386_16: return "R_386_16";
            case R_386_PC16: return "R_386_PC16";
            case R_386_8: return "R_386_8";
            case R_386_PC8: return "R_386_PC8";
            case R_386_GOT32X: return "R_386_GOT32X";
            default: return "relocation";
        }
    }

    void applyRelocations(uint32_t relocationSection) {
        const Elf32_Shdr& table = sections_[relocationSection];
        uint32_t target = table.sh_info;
        // Symbol indexes in a relocation mean entries of the table named by sh_link, so they are
        // valid only against the one readSymbols loaded.
        if (table.sh_link != symbolTable_)
            throw Failure{"relocations refer to another symbol table"};
        const std::string& targetName = sectionNames_[target];
        for (uint32_t at = 0; at + sizeof(Elf32_Rel) <= table.sh_size; at += sizeof(Elf32_Rel)) {
            auto relocation = read<Elf32_Rel>(uint64_t{table.sh_offset} + at);
            uint32_t type = ELF32_R_TYPE(relocation.r_info);
            uint32_t symbolIndex = ELF32_R_SYM(relocation.r_info);
            if (type == R_386_NONE) continue;
            std::string where = targetName + "+0x" + hex(relocation.r_offset);
            if (type != R_386_32 && type != R_386_PC32 && type != R_386_PLT32)
                throw Failure{std::string("unsupported ") + relocationName(type) + " (type " +
                              std::to_string(type) + ") at " + where +
                              "; compile with -fno-pic and without thread-local data"};
            // The field is four bytes wide: in a section of 0x20 bytes, offset 0x1c is the last
            // one accepted and 0x1d is refused. fixupTarget depends on this check when it writes
            // to the blob.
            if (uint64_t{relocation.r_offset} + 4 > sections_[target].sh_size)
                throw Failure{"relocation at " + where + " lies outside its section"};
            if (symbolIndex >= symbols_.size())
                throw Failure{"relocation at " + where + " has no symbol"};
            uint32_t field = placement_.at(target) + relocation.r_offset;
            // For a local symbol this call also edits the field, so it must run exactly once per
            // relocation.
            std::string name = fixupTarget(symbolIndex, field);
            auto& list = type == R_386_32 ? image_.absolute : image_.relative;
            list.push_back(ModuleRecord{name, static_cast<int32_t>(field)});
        }
    }

    // Globals are referred to by name; local symbols by their section, with
    // their offset in it added to the field's stored addend.
    std::string fixupTarget(uint32_t symbolIndex, uint32_t field) {
        const Elf32_Sym& symbol = symbols_[symbolIndex];
        if (isGlobal(symbol)) {
            if (symbolNames_[symbolIndex].empty())
                throw Failure{"a relocation names an unnamed global"};
            if (symbolNames_[symbolIndex] == "_GLOBAL_OFFSET_TABLE_")
                throw Failure{"the object uses a global offset table; compile with -fno-pic"};
            return symbolNames_[symbolIndex];
        }
        if (symbol.st_shndx == SHN_UNDEF || symbol.st_shndx >= sections_.size() ||
            !isPlaced(symbol.st_shndx))
            throw Failure{"a relocation refers to section " +
                          (symbol.st_shndx < sections_.size() ? sectionNames_[symbol.st_shndx]
                                                              : std::to_string(symbol.st_shndx)) +
                          ", which is not part of the module"};
        // REL relocations keep their addend in the patched field itself. A stored 4 for a symbol
        // at 0x20 in .rodata becomes 0x24, counted from the start of that section. A stored -4
        // plus 0x10 wraps to 0xc, as unsigned arithmetic allows.
        uint32_t value;
        std::memcpy(&value, image_.blob.data() + field, 4);
        value += symbol.st_value;
        std::memcpy(image_.blob.data() + field, &value, 4);
        return sectionSymbol(symbol.st_shndx);
    }

    static std::string hex(uint32_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "%x", value);
        return text;
    }

    std::span<const uint8_t> bytes_;
    std::vector<Elf32_Shdr> sections_;
    std::vector<std::string> sectionNames_;
    std::vector<Elf32_Sym> symbols_;
    std::vector<std::string> symbolNames_;
    std::vector<std::string> symbolFiles_;  // the file each symbol came from, when known
    // Section index of the loaded symbol table, which each applied relocation table must link to.
    uint32_t symbolTable_ = 0;
    std::map<uint32_t, uint32_t> placement_;  // section index -> blob offset
    // symbol index -> blob offset, for common symbols
    std::map<uint32_t, uint32_t> commonOffset_;
    // section index -> the name its fixups use, filled on demand by sectionSymbol
    std::map<uint32_t, std::string> sectionSymbols_;
    std::set<std::string> usedSectionNames_;
    ModuleImage image_;
};

}  // namespace

std::variant<ModuleImage, std::string> moduleFromElf(std::span<const uint8_t> object) {
    // Only Failure is turned into a message; other exceptions, such as std::bad_alloc, go on to
    // the caller.
    try {
        return ElfObject(object).convert();
    } catch (const Failure& failure) {
        return failure.message;
    }
}

}  // namespace trevok::tools
