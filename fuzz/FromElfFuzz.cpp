// from-elf on arbitrary objects: whatever it accepts must serialise into a
// module the loader's reader accepts again.
#include "ElfModule.h"
#include "runtime/ModuleFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto converted = trevok::tools::moduleFromElf(std::span(data, size));
    if (auto* image = std::get_if<trevok::ModuleImage>(&converted)) {
        if (!trevok::parseModuleImage(trevok::serializeModuleImage(*image))) std::abort();
    }
    return 0;
}
