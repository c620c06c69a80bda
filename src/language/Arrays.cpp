#include "language/Arrays.h"

#include "cpu/GuestArena.h"
#include "language/Objects.h"
#include "language/String.h"
#include "language/TrackedBlocks.h"
#include "runtime/Errors.h"

#include <unordered_set>

namespace trevok {

namespace {
constexpr const char* kBadAddress = "Illegal memory address";

// Global arrays that hold storage now, so that close can clear their
// storage words in the module's data.
std::unordered_set<trArray*>& dimensionedArrays() {
    static std::unordered_set<trArray*> arrays;
    return arrays;
}

// Element storage the runtime gave out and has not freed: a storage pointer
// read from guest memory is freed only if it is one of these, and only once.
std::unordered_set<void*>& liveStorage() {
    static std::unordered_set<void*> blocks;
    return blocks;
}

// Takes a storage pointer out of the live set; anything else is an error.
uint32_t* takeStorage(uint32_t address) {
    auto* storage = guestPointer<uint32_t>(address);
    if (!liveStorage().erase(storage)) raise(kBadAddress);
    return storage;
}

// The descriptor with all its dimension words, checked to lie in guest memory.
int32_t checkedDimensions(trArray* array) {
    int32_t d = array->dimensions;
    if (d < 1) raise(kBadAddress);
    checkedGuestRange(guestAddress(array), sizeof(trArray) + 4 * size_t(d));
    return d;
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
    liveStorage().insert(storage);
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
    if (tag == kStringTag) stringRelease(stringFromValue(value));
    else if (tag == kObjectTag) cmd::trObjRelease(objectFromValue(value));
}

void arraysReset() {
    dimensionedArrays().clear();
    liveStorage().clear();
}

void arraysClose() {
    for (trArray* array : dimensionedArrays()) array->storage = 0;
    arraysReset();
}

namespace cmd {

void trDimArray(trArray* array) {
    const int32_t dimensions = checkedDimensions(array);
    int32_t* scales = array->scales();
    int64_t count = 1;
    for (int32_t k = 0; k < dimensions; ++k) {
        int64_t size = int64_t{scales[k]} + 1;
        count = (count > 0 && size > 0) ? count * size : 0;
        if (count > (int64_t{1} << 32)) count = int64_t{1} << 32;
        scales[k] = static_cast<int32_t>(static_cast<uint32_t>(scales[k]) + 1u);
    }
    for (int32_t k = 1; k < dimensions; ++k) {
        scales[k] = static_cast<int32_t>(static_cast<uint32_t>(scales[k]) *
                                         static_cast<uint32_t>(scales[k - 1]));
    }
    array->storage = guestAddress(allocateElements(count));
    dimensionedArrays().insert(array);
}

void trUndimArray(trArray* array) {
    if (!array->storage) return;
    checkedDimensions(array);
    uint32_t* storage = takeStorage(array->storage);
    array->storage = 0;
    dimensionedArrays().erase(array);
    releaseElements(storage, array->elementCount(), static_cast<uint32_t>(array->kind));
    trackedBlockFree(storage);
}

void trArrayBoundsEx() { raise("Array index out of bounds"); }

uint32_t* trVecAlloc(trVectorType* type) { return allocateElements(type->count); }

void trVecFree(uint32_t* storage, trVectorType* type) {
    if (!storage) return;
    uint32_t tag = *checkedGuest<uint32_t>(type->elementType);
    takeStorage(guestAddress(storage));
    releaseElements(storage, type->count, tag);
    trackedBlockFree(storage);
}

void trVecBoundsEx() { raise("Trevok array index out of bounds"); }

}  // namespace cmd
}  // namespace trevok
