// libFuzzer target for the resource reader of Windows executables, which
// trevok-run, trevok-module and the fuzzed module loader use on any file
// named to them: whatever the headers, the section table and the resource
// tree claim, the reader answers a part of the file or a reason, never a
// read outside it or a walk without end.
#include "formats/PeFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> file(data, size);
    for (uint32_t type : {10u, 3u}) {
        auto found = trevok::pe::findResource(file, type, 1111);
        if (!found.bytes.empty() &&
            (found.bytes.data() < data || found.bytes.data() + found.bytes.size() > data + size))
            std::abort();
        if (!found.found() && !found.bytes.empty()) std::abort();
    }
    return 0;
}
