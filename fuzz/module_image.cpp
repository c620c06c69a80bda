// libFuzzer target for the module image reader that the loader, trevok-run
// and the tools share: whatever the bytes, reading neither crashes nor reads
// out of bounds, a blob beyond the module limit is refused, and an image it
// accepts writes out and reads back the same.
#include "formats/ModuleFormat.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto image = trevok::parseModuleImage(std::span(data, size));
    if (!image) return 0;
    if (image->blob.size() > trevok::kMaxModuleBlobBytes) std::abort();
    auto again = trevok::parseModuleImage(trevok::serializeModuleImage(*image));
    if (!again || again->blob != image->blob || again->defined.size() != image->defined.size() ||
        again->relative.size() != image->relative.size() ||
        again->absolute.size() != image->absolute.size())
        std::abort();
    return 0;
}
