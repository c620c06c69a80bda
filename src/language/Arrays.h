// Global arrays (trArray) and fixed-size arrays (trVectorType). Both
// descriptors are 32-bit word layouts in the compiled module's data; the
// element storage is a tracked block of 32-bit words.
#pragma once

#include <cstdint>

namespace trevok {

// Words 3 ... 3+d-1 hold the highest indexes before dimensioning and the
// running products of the sizes after it.
struct trArray {
    uint32_t storage;  // element storage, 0 while undimensioned
    int32_t kind;      // 3 strings, 5 objects, anything else plain values
    int32_t dimensions;

    int32_t* scales() { return reinterpret_cast<int32_t*>(this + 1); }
    int32_t elementCount() { return scales()[dimensions - 1]; }
};
static_assert(sizeof(trArray) == 12);

struct trVectorType {
    uint32_t tag;  // 6
    int32_t count;
    uint32_t elementType;  // descriptor whose first word is the element's tag
};
static_assert(sizeof(trVectorType) == 12);

// Releases what one element word holds, by the element's tag: 3 a string,
// 5 one reference of an object; other tags hold plain values.
void releaseElement(uint32_t tag, uint32_t value);

// Run lifecycle: at close every array still dimensioned loses its storage
// pointer (the storage itself goes with the tracked blocks).
void arraysReset();
void arraysClose();

namespace cmd {

void trDimArray(trArray* array);
void trUndimArray(trArray* array);
[[noreturn]] void trArrayBoundsEx();
uint32_t* trVecAlloc(trVectorType* type);
void trVecFree(uint32_t* storage, trVectorType* type);
[[noreturn]] void trVecBoundsEx();

}  // namespace cmd
}  // namespace trevok
