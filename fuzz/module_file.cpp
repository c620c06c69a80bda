// libFuzzer target for the whole module loader as trevok-run and the
// replay hosts use it: a file that may be a module, a bound executable or
// anything else, read, told apart, copied into guest memory and linked
// against the runtime's real entries. Whatever the file holds, loading
// neither crashes nor touches memory outside the blob, a refusal says why
// and gives back every byte of guest memory it took, and a module it
// accepts has its entry and every symbol inside its blob. A native module is
// read (its sections, its ABI stamp, the module it carries) but its code is
// never loaded: it is native code, run only as a program the user chose.
#include "cpu/GuestArena.h"
#include "cpu/Loader.h"
#include "formats/ModuleSource.h"
#include "launch/ModuleFile.h"
#include "memory_file.h"
#include "trevok/runtime.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFile file;
    static const trevok::LinkTable table = trevok::buildLinkTable(*runtimeGetRuntime());
    trevok::GuestArena& arena = trevok::GuestArena::instance();
    const size_t blocksBefore = arena.liveBlockCount();

    const std::string path = file.holding(data, size);
    trevok::ModuleSource source =
        trevok::moduleSource(path, std::vector<uint8_t>(data, data + size));
    if (!source.native.empty()) return 0;
    std::string failure;
    auto module = trevok::replay::loadModuleFile(path, table, &failure);
    if (!module) {
        if (failure.empty() || arena.liveBlockCount() != blocksBefore) std::abort();
        return 0;
    }
    auto* blob = trevok::guestPointer<uint8_t>(module->entry);
    const size_t blobSize = arena.blockSize(blob);
    if (blobSize == 0) std::abort();
    for (const auto& [name, address] : module->symbols) {
        if (address < module->entry || address - module->entry >= blobSize) std::abort();
    }
    // Loaded blobs normally stay for the process; here each input's goes.
    arena.release(blob);
    if (arena.liveBlockCount() != blocksBefore) std::abort();
    return 0;
}
