// The set of tracked blocks: guest-arena storage for string records, object
// pools and arrays, freed all at once when a run ends.
#pragma once

#include <cstddef>
#include <vector>

namespace trevok {

void* trackedBlockAllocate(size_t bytes);
void trackedBlockFree(void* block);
size_t trackedBlockCount();
std::vector<const void*> trackedBlockList();
void trackedBlocksFreeAll();

}  // namespace trevok
