#include "language/Arrays.h"

#include "cpu/GuestArena.h"
#include "language/Objects.h"
#include "language/String.h"
#include "language/TrackedBlocks.h"
#include "runtime/Errors.h"

#include <unordered_set>

namespace trevok {

namespace {
// Global arrays that hold storage now, so that close can clear their
// storage words in the module's data.
std::unordered_set<trArray*>& dimensionedArrays() {
    static std::unordered_set<trArray*> arrays;
    return arrays;
}

// Zeroed storage for count words. A count below 1 (only possible from a
// negative highest index) gets an empty block, so the array still counts
// as dimensioned; storage beyond what the arena can give is an error.
uint32_t* allocateElements(int64_t count) {
    constexpr int64_t kMaxElements = int64_t{1} << 28;  // 1 GiB of words
    if (count > kMaxElements) raise("Out of memory");
    size_t bytes = count > 0 ? static_cast<size_t>(count) * 4 : 4;
    auto* storage = static_cast<uint32_t*>(trackedBlockAllocate(bytes));
    if (!storage) raise("Out of memory");
    return storage;
}

// Never walks past the block, whatever the descriptor's words say.
void releaseElements(uint32_t* storage, int32_t count, uint32_t tag) {
    if (tag != kStringTag && tag != kObjectTag) return;
    int64_t words = static_cast<int64_t>(GuestArena::instance().blockSize(storage) / 4);
    for (int64_t i = 0; i < count && i < words; ++i) {
        if (storage[i]) releaseElement(tag, storage[i]);
    }
}
}  // namespace

void releaseElement(uint32_t tag, uint32_t value) {
    if (tag == kStringTag) stringRelease(guestPointer<trString>(value));
    else if (tag == kObjectTag) cmd::trObjRelease(guestPointer<trObject>(value));
}

void arraysReset() { dimensionedArrays().clear(); }

void arraysClose() {
    for (trArray* array : dimensionedArrays()) array->storage = 0;
    dimensionedArrays().clear();
}

namespace cmd {

void trDimArray(trArray* array) {
    int32_t* scales = array->scales();
    int64_t count = 1;
    for (int32_t k = 0; k < array->dimensions; ++k) {
        int64_t size = int64_t{scales[k]} + 1;
        count = (count > 0 && size > 0) ? count * size : 0;
        if (count > (int64_t{1} << 32)) count = int64_t{1} << 32;
        scales[k] = static_cast<int32_t>(static_cast<uint32_t>(scales[k]) + 1u);
    }
    for (int32_t k = 1; k < array->dimensions; ++k) {
        scales[k] = static_cast<int32_t>(static_cast<uint32_t>(scales[k]) *
                                         static_cast<uint32_t>(scales[k - 1]));
    }
    array->storage = guestAddress(allocateElements(count));
    dimensionedArrays().insert(array);
}

void trUndimArray(trArray* array) {
    if (!array->storage) return;
    auto* storage = guestPointer<uint32_t>(array->storage);
    releaseElements(storage, array->elementCount(), static_cast<uint32_t>(array->kind));
    trackedBlockFree(storage);
    array->storage = 0;
    dimensionedArrays().erase(array);
}

void trArrayBoundsEx() { raise("Array index out of bounds"); }

uint32_t* trVecAlloc(trVectorType* type) { return allocateElements(type->count); }

void trVecFree(uint32_t* storage, trVectorType* type) {
    if (!storage) return;
    releaseElements(storage, type->count, *guestPointer<uint32_t>(type->elementType));
    trackedBlockFree(storage);
}

void trVecBoundsEx() { raise("Trevok array index out of bounds"); }

}  // namespace cmd
}  // namespace trevok
