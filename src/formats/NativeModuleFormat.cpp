/*
 * Stores an x86-32 module and a stamp of the runtime as two extra sections of an ELF shared
 * object, and reads them back. The writer adds the module first and the stamp to that result. The
 * reader needs both sections and accepts the module only when the stored stamp equals, character
 * for character, the one this build composes from its two version numbers.
 */
#include "formats/NativeModuleFormat.h"

#include "formats/ElfFile.h"

#include <string_view>

namespace trevok::native {

namespace {

// Raised whenever the runner's context, the import table or the generated
// prelude changes shape.
constexpr int kNativeAbiRevision = 2;
// Part of the text compared in readNativeModule, so a new number here makes that function refuse
// modules stamped with the old one.
constexpr int kRuntimeInterfaceVersion = 169;

// Answers null both for an absent section and for one that reaches past the end of the file, so
// callers cannot tell the two apart. The first section of that name decides.
std::optional<std::span<const uint8_t>> sectionBytes(std::span<const uint8_t> file,
                                                     const std::vector<elf::Section>& sections,
                                                     std::string_view name) {
    for (const elf::Section& section : sections) {
        if (section.name != name) continue;
        // The size is compared with what remains after the offset, since adding offset and size
        // could wrap.
        if (section.offset > file.size() || section.size > file.size() - section.offset)
            return std::nullopt;
        return file.subspan(section.offset, section.size);
    }
    return std::nullopt;
}

}  // namespace

std::string abiStamp() {
    return "trevok native ABI " + std::to_string(kNativeAbiRevision) + ", runtime interface " +
           std::to_string(kRuntimeInterfaceVersion) + ", x86-64 Linux";
}

// The stamp's text is not looked at, so a module built for another runtime still counts as native
// and readNativeModule can say why it is refused.
bool isNativeModule(std::span<const uint8_t> file) {
    if (!elf::isElf64(file)) return false;
    auto sections = elf::sections(file);
    return sections && sectionBytes(file, *sections, kAbiSection);
}

NativeModuleImage readNativeModule(std::span<const uint8_t> file) {
    auto sections = elf::sections(file);
    if (!sections) return {{}, "is damaged: its ELF section table lies outside the file"};
    auto abi = sectionBytes(file, *sections, kAbiSection);
    auto module = sectionBytes(file, *sections, kModuleSection);
    if (!abi || !module) return {{}, "is damaged: its module or ABI section is missing"};
    std::string stamp(abi->begin(), abi->end());
    // The stored stamp can be of any length, so the message quotes at most 100 characters of it.
    if (stamp != abiStamp())
        return {{},
                "was built for another runtime (\"" + stamp.substr(0, 100) +
                    "\"; this runtime is \"" + abiStamp() +
                    "\"): compile the program again with this trevok-basic"};
    return {std::vector<uint8_t>(module->begin(), module->end()), {}};
}

std::optional<std::vector<uint8_t>> makeNativeModule(std::span<const uint8_t> sharedObject,
                                                     std::span<const uint8_t> moduleImage) {
    auto withModule = elf::withSection(sharedObject, kModuleSection, moduleImage);
    if (!withModule) return std::nullopt;
    // The span handed to withSection only borrows these characters, so the string needs a name
    // that outlives the call.
    std::string stamp = abiStamp();
    return elf::withSection(
        *withModule, kAbiSection,
        std::span(reinterpret_cast<const uint8_t*>(stamp.data()), stamp.size()));
}

}  // namespace trevok::native
