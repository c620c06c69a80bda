// Typed objects. The header and the type descriptor are read by compiled
// code, so both are exact layouts of 32-bit words in guest memory; every
// pointer inside them is a 32-bit guest address.
#pragma once

#include "language/String.h"
#include "runtime/Handler.h"

#include <cstddef>
#include <cstdint>

namespace trevok {

// Field type tags: the first word of every type descriptor.
enum TypeTag : uint32_t {
    kIntTag = 1,
    kFloatTag = 2,
    kStringTag = 3,
    kConstTextTag = 4,
    kObjectTag = 5,
    kVectorTag = 6,
};

// Five header words, followed directly by one word per field. A list head
// has the same form with fields 0, type 0 and references -1.
struct trObject {
    uint32_t fields;  // the word after the header; 0 once deleted
    uint32_t next;
    uint32_t previous;
    uint32_t type;  // the trObjectType; 0 in a list head
    int32_t references;

    uint32_t* fieldWords() { return reinterpret_cast<uint32_t*>(this + 1); }
    bool deleted() const { return fields == 0; }
};
static_assert(sizeof(trObject) == 20);

// A user type, in the compiled module's data: tag 5, the live list head,
// the free list head, the field count, then one descriptor address per field.
struct trObjectType {
    uint32_t tag;
    trObject live;
    trObject free;
    uint32_t fieldCount;

    uint32_t fieldType(size_t i) const { return reinterpret_cast<const uint32_t*>(this)[12 + i]; }
};
static_assert(sizeof(trObjectType) == 48);

// An object value from guest memory, checked to be a record of this run
// ("Object does not exist" otherwise; 0 is null).
trObject* objectFromValue(uint32_t value);

// Object arguments of commands.
template <>
struct RecordWord<trObject> {
    static trObject* record(uint32_t word) { return objectFromValue(word); }
};

size_t activeObjectCount();
size_t unreleasedObjectCount();

// Run lifecycle: forget handles and counts at create; at close, before the
// tracked blocks go, relink the list heads of every type used in the run so
// that a descriptor never points into freed memory.
void objectsReset();
void objectsClose();

namespace cmd {

trObject* trObjNew(trObjectType* type);
void trObjDelete(trObject* object);
void trObjDeleteEach(trObjectType* type);
void trObjRelease(trObject* object);
void trObjStore(uint32_t* variable, trObject* object);
int32_t trObjCompare(trObject* a, trObject* b);
trObject* trObjNext(trObject* object);
trObject* trObjPrev(trObject* object);
trObject* trObjFirst(trObjectType* type);
trObject* trObjLast(trObjectType* type);
void trObjInsBefore(trObject* object, trObject* other);
void trObjInsAfter(trObject* object, trObject* other);
int32_t trObjEachFirst(uint32_t* variable, trObjectType* type);
int32_t trObjEachNext(uint32_t* variable);
trString* trObjToStr(trObject* object);
int32_t trObjToHandle(trObject* object);
trObject* trObjFromHandle(int32_t handle, trObjectType* type);
[[noreturn]] void trNullObjEx();

}  // namespace cmd
}  // namespace trevok
