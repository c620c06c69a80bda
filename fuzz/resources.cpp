// libFuzzer target for the resource table of a bound executable, which the
// stand-alone runtime reads from its own file and trevok-run and
// trevok-module bind read from any file: whatever the trailer and the
// directory claim, nothing is read outside the file.
#include "formats/Resources.h"
#include "memory_file.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFile file;
    const std::string path = file.holding(data, size);
    namespace resources = trevok::resources;
    auto module = resources::find(path, resources::kRcData, resources::kModuleId);
    auto program = resources::programBytes(path);
    if (module && module->size() > size) std::abort();
    if (program && program->size() > size) std::abort();
    return 0;
}
