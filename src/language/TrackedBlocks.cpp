/*
 * Remembers the arena blocks it hands out, so they can be released one by one or all together.
 * Failed allocations are not recorded.
 */
#include "language/TrackedBlocks.h"

#include "cpu/GuestArena.h"

#include <unordered_set>

namespace trevok {

namespace {
std::unordered_set<void*>& blocks() {
    static std::unordered_set<void*> set;
    return set;
}
}  // namespace

void* trackedBlockAllocate(size_t bytes) {
    void* block = GuestArena::instance().allocate(bytes);
    if (block) blocks().insert(block);
    return block;
}

void trackedBlockFree(void* block) {
    // Erasing comes first and decides the release: a pointer not in the set, null included, is
    // ignored.
    if (blocks().erase(block)) GuestArena::instance().release(block);
}

size_t trackedBlockCount() { return blocks().size(); }

std::vector<const void*> trackedBlockList() { return {blocks().begin(), blocks().end()}; }

void trackedBlocksFreeAll() {
    for (void* block : blocks()) GuestArena::instance().release(block);
    blocks().clear();
}

}  // namespace trevok
