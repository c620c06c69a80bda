#include "formats/ModuleSource.h"

#include "formats/ModuleFormat.h"
#include "formats/NativeModuleFormat.h"
#include "formats/PeFile.h"
#include "formats/Resources.h"

#include <elf.h>

#include <algorithm>

namespace trevok {

namespace {

bool isElf(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= SELFMAG && std::equal(bytes.begin(), bytes.begin() + SELFMAG, ELFMAG);
}

// Why an ELF file that carries no module cannot be run, in terms of what it is.
std::string whatTheElfFileIs(const std::vector<uint8_t>& bytes) {
    if (bytes.size() >= sizeof(Elf32_Ehdr)) {
        uint16_t type = static_cast<uint16_t>(bytes[16] | bytes[17] << 8);
        if (type == ET_REL)
            return "an ELF object, not a module (make one with trevok-module from-elf)";
        return "an executable with no module bound into it (bind one with trevok-module bind)";
    }
    return "not a module";
}

// A native module's bytes as a source: the module it carries, unless it
// was built for another runtime.
ModuleSource nativeSource(std::vector<uint8_t> file, std::string holder) {
    native::NativeModuleImage read = native::readNativeModule(file);
    if (!read.problem.empty()) return {{}, {}, holder + read.problem, {}};
    return {std::move(read.module), std::move(holder), {}, std::move(file)};
}

}  // namespace

ModuleSource moduleSource(const std::string& path, std::vector<uint8_t> file) {
    if (pe::looksLikeExecutable(file)) {
        pe::ResourceLookup lookup =
            pe::findResource(file, resources::kRcData, resources::kModuleId);
        if (lookup.found())
            return {std::vector<uint8_t>(lookup.bytes.begin(), lookup.bytes.end()),
                    "the module in it ",
                    {},
                    {}};
        // A module whose code is 0x5a4d bytes long (modulo 65536) starts
        // with "MZ" too.
        if (!parseModuleImage(file)) return {{}, {}, lookup.problem, {}};
    }
    if (auto bound = resources::find(path, resources::kRcData, resources::kModuleId))
        return {std::move(*bound), "the module bound into it ", {}, {}};
    if (auto bound = resources::find(path, resources::kRcData, native::kNativeModuleId))
        return nativeSource(std::move(*bound), "the native module bound into it ");
    if (native::isNativeModule(file)) return nativeSource(std::move(file), "the native module ");
    if (isElf(file)) return {{}, {}, whatTheElfFileIs(file), {}};
    return {std::move(file), "the module ", {}, {}};
}

}  // namespace trevok
