// The bound executable's resource table on arbitrary files: the module
// resource and the program part a rebind keeps.
#include "MemoryFile.h"
#include "runtime/Resources.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFile file;
    const std::string path = file.holding(data, size);
    namespace resources = trevok::resources;
    auto module = resources::find(path, resources::kRcData, resources::kModuleId);
    auto program = resources::programBytes(path);
    if (program && program->size() > size) std::abort();
    if (module && module->size() > size) std::abort();
    return 0;
}
