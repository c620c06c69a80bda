#include "language/Objects.h"

#include "cpu/GuestArena.h"
#include "language/Arrays.h"
#include "language/NumberText.h"
#include "language/TrackedBlocks.h"
#include "runtime/Errors.h"

#include <bit>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace trevok {

namespace {
constexpr size_t kRecordsPerBlock = 512;
constexpr int kMaxTextDepth = 8;

struct ObjectState {
    size_t active = 0;
    size_t unreleased = 0;
    int32_t lastHandle = 0;
    std::unordered_map<uint32_t, int32_t> handleOf;
    std::unordered_map<int32_t, uint32_t> objectOf;
    std::unordered_set<trObjectType*> typesInUse;
    // The text form's nesting, process-wide as the recursion needs it.
    int textDepth = 0;
    trObject* textRoot = nullptr;
};

ObjectState& state() {
    static ObjectState instance;
    return instance;
}

trObject* object(uint32_t address) { return guestPointer<trObject>(address); }
uint32_t address(const trObject* o) { return guestAddress(o); }

trObjectType* typeOf(const trObject* o) { return guestPointer<trObjectType>(o->type); }

void unlink(trObject* o) {
    object(o->previous)->next = o->next;
    object(o->next)->previous = o->previous;
}

void linkBefore(trObject* o, trObject* successor) {
    trObject* predecessor = object(successor->previous);
    o->previous = address(predecessor);
    o->next = address(successor);
    predecessor->next = address(o);
    successor->previous = address(o);
}

void relinkEmpty(trObject& head) { head.next = head.previous = address(&head); }

// The first undeleted record from `from` on, stepping with `step`; null on
// reaching a list head.
template <typename Step>
trObject* firstUndeleted(trObject* from, Step step) {
    for (trObject* o = from; o->type != 0; o = object(step(o))) {
        if (!o->deleted()) return o;
    }
    return nullptr;
}
uint32_t forward(const trObject* o) { return o->next; }
uint32_t backward(const trObject* o) { return o->previous; }

void growFreeList(trObjectType* type) {
    size_t recordBytes = sizeof(trObject) + 4 * size_t{type->fieldCount};
    auto* block = static_cast<uint8_t*>(trackedBlockAllocate(recordBytes * kRecordsPerBlock));
    if (!block) raise("Out of memory");
    for (size_t i = 0; i < kRecordsPerBlock; ++i)
        linkBefore(reinterpret_cast<trObject*>(block + i * recordBytes), &type->free);
    state().typesInUse.insert(type);
}

void forgetHandle(trObject* o) {
    auto found = state().handleOf.find(address(o));
    if (found == state().handleOf.end()) return;
    state().objectOf.erase(found->second);
    state().handleOf.erase(found);
}

// Moves a loop or navigation result into a variable with reference counting.
int32_t storeFound(uint32_t* variable, trObject* found) {
    cmd::trObjStore(variable, found);
    return found ? 1 : 0;
}

std::string fieldText(uint32_t tag, uint32_t value);

std::string objectText(trObject* o) {
    ObjectState& s = state();
    if (!o || o->deleted()) return "[NULL]";
    if (o == s.textRoot) return "[ROOT]";
    if (s.textDepth == kMaxTextDepth) return "....";
    ++s.textDepth;
    trObject* outerRoot = s.textRoot;
    if (!outerRoot) s.textRoot = o;
    trObjectType* type = typeOf(o);
    std::string text = "[";
    for (uint32_t i = 0; i < type->fieldCount; ++i) {
        if (i) text += ',';
        text += fieldText(type->fieldTag(i), o->fieldWords()[i]);
    }
    text += ']';
    --s.textDepth;
    s.textRoot = outerRoot;
    return text;
}

std::string fieldText(uint32_t tag, uint32_t value) {
    switch (tag) {
        case kIntTag: return intToText(static_cast<int32_t>(value));
        case kFloatTag: return floatToText(std::bit_cast<float>(value));
        case kStringTag: return "\"" + std::string(stringView(guestPointer<trString>(value))) + "\"";
        case kObjectTag: return objectText(object(value));
        default: return "???";
    }
}
}  // namespace

uint32_t trObjectType::fieldTag(size_t i) const { return *guestPointer<uint32_t>(fieldType(i)); }

size_t activeObjectCount() { return state().active; }
size_t unreleasedObjectCount() { return state().unreleased; }

void objectsReset() {
    ObjectState& s = state();
    s.active = s.unreleased = 0;
    s.lastHandle = 0;
    s.handleOf.clear();
    s.objectOf.clear();
    s.typesInUse.clear();
    s.textDepth = 0;
    s.textRoot = nullptr;
}

void objectsClose() {
    for (trObjectType* type : state().typesInUse) {
        relinkEmpty(type->live);
        relinkEmpty(type->free);
    }
    objectsReset();
}

namespace cmd {

trObject* trObjNew(trObjectType* type) {
    if (type->free.next == address(&type->free)) growFreeList(type);
    trObject* o = object(type->free.next);
    unlink(o);
    o->type = guestAddress(type);
    o->references = 1;
    o->fields = guestAddress(o->fieldWords());
    for (uint32_t i = 0; i < type->fieldCount; ++i) {
        uint32_t& field = o->fieldWords()[i];
        field = 0;
        if (type->fieldTag(i) == kVectorTag)
            field = guestAddress(trVecAlloc(guestPointer<trVectorType>(type->fieldType(i))));
    }
    ++state().active;
    ++state().unreleased;
    linkBefore(o, &type->live);
    return o;
}

void trObjDelete(trObject* o) {
    if (!o || o->deleted()) return;
    trObjectType* type = typeOf(o);
    for (uint32_t i = 0; i < type->fieldCount; ++i) {
        uint32_t& field = o->fieldWords()[i];
        uint32_t tag = type->fieldTag(i);
        if (tag == kVectorTag)
            trVecFree(guestPointer<uint32_t>(field), guestPointer<trVectorType>(type->fieldType(i)));
        else if (field)
            releaseElement(tag, field);
        field = 0;
    }
    forgetHandle(o);
    o->fields = 0;
    --state().active;
    trObjRelease(o);
}

void trObjDeleteEach(trObjectType* type) {
    // Deleting one object can release others it refers to, so the walk
    // works from a list of the undeleted ones taken first; those keep their
    // list reference until their own turn.
    std::vector<trObject*> victims;
    for (trObject* o = object(type->live.next); o->type != 0; o = object(o->next)) {
        if (!o->deleted()) victims.push_back(o);
    }
    for (trObject* o : victims) trObjDelete(o);
}

void trObjRelease(trObject* o) {
    // A record with no references left is already free; releasing it again
    // must not relink it.
    if (!o || o->references <= 0) return;
    if (--o->references > 0) return;
    unlink(o);
    --state().unreleased;
    linkBefore(o, &typeOf(o)->free);
}

void trObjStore(uint32_t* variable, trObject* o) {
    if (o) ++o->references;
    trObjRelease(object(*variable));
    *variable = address(o);
}

int32_t trObjCompare(trObject* a, trObject* b) {
    if (a && a->deleted()) a = nullptr;
    if (b && b->deleted()) b = nullptr;
    return a == b ? 0 : 1;
}

trObject* trObjNext(trObject* o) { return o ? firstUndeleted(object(o->next), forward) : nullptr; }

trObject* trObjPrev(trObject* o) {
    return o ? firstUndeleted(object(o->previous), backward) : nullptr;
}

trObject* trObjFirst(trObjectType* type) { return firstUndeleted(object(type->live.next), forward); }

trObject* trObjLast(trObjectType* type) {
    return firstUndeleted(object(type->live.previous), backward);
}

void trObjInsBefore(trObject* o, trObject* other) {
    if (!o || !other || o == other) return;
    unlink(o);
    linkBefore(o, other);
}

void trObjInsAfter(trObject* o, trObject* other) {
    if (!o || !other || o == other) return;
    unlink(o);
    linkBefore(o, object(other->next));
}

int32_t trObjEachFirst(uint32_t* variable, trObjectType* type) {
    return storeFound(variable, trObjFirst(type));
}

int32_t trObjEachNext(uint32_t* variable) {
    return storeFound(variable, trObjNext(object(*variable)));
}

trString* trObjToStr(trObject* o) { return stringAdopt(objectText(o)); }

int32_t trObjToHandle(trObject* o) {
    if (!o || o->deleted()) return 0;
    ObjectState& s = state();
    auto [found, inserted] = s.handleOf.try_emplace(address(o), s.lastHandle + 1);
    if (inserted) s.objectOf.emplace(++s.lastHandle, address(o));
    return found->second;
}

trObject* trObjFromHandle(int32_t handle, trObjectType* type) {
    auto found = state().objectOf.find(handle);
    if (found == state().objectOf.end()) return nullptr;
    trObject* o = object(found->second);
    return typeOf(o) == type ? o : nullptr;
}

void trNullObjEx() { raise("Object does not exist"); }

}  // namespace cmd
}  // namespace trevok
