// The module loader on arbitrary images: reading the records, placing the
// blob in guest memory and patching it against the runtime's link table.
#include "cpu/GuestArena.h"
#include "runtime/Loader.h"
#include "trevok/runtime.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const trevok::LinkTable table = trevok::buildLinkTable(*runtimeGetRuntime());
    trevok::LinkResult result = trevok::linkModule(std::span(data, size), table);
    // The loader keeps a linked blob for the rest of the process; here each
    // one goes back, so that guest memory lasts for millions of inputs.
    if (result.ok()) trevok::GuestArena::instance().release(trevok::guestPointer<void>(result.entry));
    return 0;
}
