// libFuzzer target for trevok-module from-elf: whatever an object's headers
// claim, the conversion neither crashes nor writes out of bounds, never
// makes a module beyond the limit, and what it accepts is a module the
// loader's reader accepts.
#include "ElfModule.h"
#include "formats/ModuleFormat.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto converted = trevok::tools::moduleFromElf(std::span(data, size));
    if (auto* image = std::get_if<trevok::ModuleImage>(&converted)) {
        if (image->blob.size() > trevok::kMaxModuleBlobBytes) std::abort();
        if (!trevok::parseModuleImage(trevok::serializeModuleImage(*image))) std::abort();
    }
    return 0;
}
