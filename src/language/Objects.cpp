#include "language/Objects.h"

#include "cpu/GuestArena.h"
#include "language/Arrays.h"
#include "language/NumberText.h"
#include "language/TrackedBlocks.h"
#include "runtime/Errors.h"

#include <algorithm>
#include <bit>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace trevok {

namespace {
constexpr size_t kRecordsPerBlock = 512;
constexpr int kMaxTextDepth = 8;
// Records and their descriptors sit in guest memory, which compiled code
// can overwrite: every object value, list link and descriptor word the
// runtime follows is checked against what the runtime itself allocated.
constexpr const char* kNoSuchObject = "Object does not exist";
constexpr const char* kBadAddress = "Illegal memory address";

// A block of records the runtime carved for one type.
struct RecordBlock {
    trObjectType* type;
    size_t recordBytes;
    // c = ceil(2^64 / recordBytes): an offset below 2^32 is a multiple of
    // recordBytes exactly when offset * c, wrapped to 64 bits, is below c
    // (Lemire, Kaser and Kurz, "Faster remainder by direct computation"),
    // one multiplication and no division.
    uint64_t reciprocal;

    static uint64_t reciprocalOf(size_t bytes) { return ~uint64_t{0} / bytes + 1; }
    bool startsRecord(size_t offset) const { return offset * reciprocal < reciprocal; }
};

// What the runtime knows of a type from its first object on: the field
// count and record size then, whatever the descriptor says later, and how
// many records it has (which bounds every walk of its lists).
struct TypeFacts {
    uint32_t fieldCount = 0;
    size_t records = 0;
    // The tag of each field's type, read (checked) when the first records
    // are made: creating and deleting objects then reads no descriptor.
    std::vector<uint32_t> tags;
    // The fields that hold fixed-size array storage, made with each record.
    std::vector<uint32_t> vectorFields;
};

struct ObjectState {
    size_t active = 0;
    size_t unreleased = 0;
    int32_t lastHandle = 0;
    std::unordered_map<uint32_t, int32_t> handleOf;
    std::unordered_map<int32_t, uint32_t> objectOf;
    std::unordered_map<trObjectType*, TypeFacts> typesInUse;
    std::map<uintptr_t, RecordBlock> blocks;  // start -> block
    // The last block found and the last type used: nearly every lookup of a
    // program's object operations hits them.
    uintptr_t cachedStart = 0, cachedEnd = 0;
    const RecordBlock* cachedBlock = nullptr;
    trObjectType* cachedType = nullptr;
    TypeFacts* cachedFacts = nullptr;
    // The text form's nesting, process-wide as the recursion needs it.
    int textDepth = 0;
    trObject* textRoot = nullptr;
};

// Process-wide, as the handle counter and the counts are; constructed at
// load time, so reaching it costs no guard on the hot paths.
ObjectState objectState;
ObjectState& state() { return objectState; }

uint32_t address(const trObject* o) { return guestAddress(o); }

// Finds the block around `address` and makes it the cached one; false when
// the runtime made none there.
[[gnu::noinline]] bool cacheBlockAround(uint32_t address) {
    ObjectState& s = state();
    auto after = s.blocks.upper_bound(address);
    if (after == s.blocks.begin()) return false;
    const auto& [start, block] = *std::prev(after);
    s.cachedStart = start;
    s.cachedEnd = start + block.recordBytes * kRecordsPerBlock;
    s.cachedBlock = &block;
    return address < s.cachedEnd;
}

// Creating and deleting an object follows about eight links, each checked:
// the checks below are forced inline so that one routine keeps the cached
// block in registers instead of calling out for each.

// The block holding a record the runtime made, or null. Inline: every
// object argument and every list link the runtime follows comes here.
[[gnu::always_inline]] inline const RecordBlock* blockOf(uint32_t address) {
    ObjectState& s = state();
    if ((address < s.cachedStart || address >= s.cachedEnd) && !cacheBlockAround(address))
        return nullptr;
    const RecordBlock& block = *s.cachedBlock;
    return block.startsRecord(address - s.cachedStart) ? &block : nullptr;
}

// An object value from compiled code: a record of this run, or an error.
[[gnu::always_inline]] inline trObject* checkedObject(uint32_t value) {
    if (value == 0) return nullptr;
    if (!blockOf(value)) raise(kNoSuchObject);
    return guestPointer<trObject>(value);
}

// The type a record was made for (not what its header now says).
[[gnu::always_inline]] inline trObjectType* typeOf(const trObject* o) {
    const RecordBlock* block = blockOf(address(o));
    if (!block) raise(kNoSuchObject);
    return block->type;
}

const TypeFacts& factsOf(trObjectType* type) {
    ObjectState& s = state();
    return type == s.cachedType ? *s.cachedFacts : s.typesInUse.at(type);
}

// A list link read from guest memory: a record of the same type, or one of
// the type's two list heads.
[[gnu::always_inline]] inline trObject* checkedLink(uint32_t value, trObjectType* type) {
    if (value == address(&type->live)) return &type->live;
    if (value == address(&type->free)) return &type->free;
    const RecordBlock* block = blockOf(value);
    if (!block || block->type != type) raise(kBadAddress);
    return guestPointer<trObject>(value);
}

bool isHead(const trObject* o, const trObjectType* type) {
    return o == &type->live || o == &type->free;
}

[[gnu::always_inline]] inline void unlink(trObject* o, trObjectType* type) {
    trObject* predecessor = checkedLink(o->previous, type);
    trObject* successor = checkedLink(o->next, type);
    predecessor->next = o->next;
    successor->previous = o->previous;
}

[[gnu::always_inline]] inline void linkBefore(trObject* o, trObject* successor,
                                              trObjectType* type) {
    trObject* predecessor = checkedLink(successor->previous, type);
    o->previous = address(predecessor);
    o->next = address(successor);
    predecessor->next = address(o);
    successor->previous = address(o);
}

void relinkEmpty(trObject& head) { head.next = head.previous = address(&head); }

// The first undeleted record from the link `from` on, stepping with `step`;
// null on reaching a list head. A list that never comes back to a head has
// been overwritten.
template <typename Step>
trObject* firstUndeleted(uint32_t from, trObjectType* type, Step step) {
    auto known = state().typesInUse.find(type);
    size_t steps = known == state().typesInUse.end() ? 0 : known->second.records;
    for (trObject* o = checkedLink(from, type); !isHead(o, type); o = checkedLink(step(o), type)) {
        if (!o->deleted()) return o;
        if (steps-- == 0) raise(kBadAddress);
    }
    return nullptr;
}
uint32_t forward(const trObject* o) { return o->next; }
uint32_t backward(const trObject* o) { return o->previous; }

// A type's facts, taken from its descriptor on first use, the whole
// descriptor checked to lie in guest memory.
TypeFacts& useType(trObjectType* type) {
    ObjectState& s = state();
    if (type == s.cachedType) return *s.cachedFacts;
    auto [found, inserted] = s.typesInUse.try_emplace(type);
    if (inserted) {
        try {
            checkedGuestRange(address(&type->live) - 4,
                              sizeof(trObjectType) + 4 * size_t{type->fieldCount});
        } catch (...) {
            state().typesInUse.erase(found);
            throw;
        }
        found->second.fieldCount = type->fieldCount;
    }
    s.cachedType = type;
    s.cachedFacts = &found->second;
    return found->second;
}

// The tag of field i's type descriptor, read from guest memory, checked.
uint32_t fieldTagOf(const trObjectType* type, size_t i) {
    return *checkedGuest<uint32_t>(type->fieldType(i));
}

void growFreeList(trObjectType* type) {
    TypeFacts& facts = useType(type);
    size_t recordBytes = sizeof(trObject) + 4 * size_t{facts.fieldCount};
    auto* block = static_cast<uint8_t*>(trackedBlockAllocate(recordBytes * kRecordsPerBlock));
    if (!block) raise("Out of memory");
    if (facts.records == 0) {
        try {
            std::vector<uint32_t> tags(facts.fieldCount);
            std::vector<uint32_t> vectorFields;
            for (uint32_t i = 0; i < facts.fieldCount; ++i) {
                tags[i] = fieldTagOf(type, i);
                if (tags[i] == kVectorTag) vectorFields.push_back(i);
            }
            facts.tags = std::move(tags);
            facts.vectorFields = std::move(vectorFields);
        } catch (...) {
            trackedBlockFree(block);
            throw;
        }
    }
    state().blocks.emplace(reinterpret_cast<uintptr_t>(block),
                           RecordBlock{type, recordBytes, RecordBlock::reciprocalOf(recordBytes)});
    facts.records += kRecordsPerBlock;
    for (size_t i = 0; i < kRecordsPerBlock; ++i)
        linkBefore(reinterpret_cast<trObject*>(block + i * recordBytes), &type->free, type);
}

// Drops a reference to a record of `type`; the last one returns the record
// to its type's free list. A record with no references left is already
// free; releasing it again must not relink it.
[[gnu::always_inline]] inline void releaseRecord(trObject* o, trObjectType* type) {
    if (o->references <= 0) return;
    if (--o->references > 0) return;
    unlink(o, type);
    if (state().unreleased > 0) --state().unreleased;
    linkBefore(o, &type->free, type);
}

void forgetHandle(trObject* o) {
    if (state().handleOf.empty()) return;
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
    for (uint32_t i = 0; i < factsOf(type).fieldCount; ++i) {
        if (i) text += ',';
        text += fieldText(factsOf(type).tags[i], o->fieldWords()[i]);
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
        case kStringTag: return "\"" + std::string(stringView(stringFromValue(value))) + "\"";
        case kObjectTag: return objectText(checkedObject(value));
        default: return "???";
    }
}
}  // namespace

trObject* objectFromValue(uint32_t value) { return checkedObject(value); }

size_t activeObjectCount() { return state().active; }
size_t unreleasedObjectCount() { return state().unreleased; }

void objectsReset() {
    ObjectState& s = state();
    s.active = s.unreleased = 0;
    s.lastHandle = 0;
    s.handleOf.clear();
    s.objectOf.clear();
    s.typesInUse.clear();
    s.blocks.clear();
    s.cachedStart = s.cachedEnd = 0;
    s.cachedBlock = nullptr;
    s.cachedType = nullptr;
    s.cachedFacts = nullptr;
    s.textDepth = 0;
    s.textRoot = nullptr;
}

void objectsClose() {
    for (auto& [type, facts] : state().typesInUse) {
        relinkEmpty(type->live);
        relinkEmpty(type->free);
    }
    objectsReset();
}

namespace cmd {

trObject* trObjNew(trObjectType* type) {
    TypeFacts& facts = useType(type);
    if (type->free.next == address(&type->free)) growFreeList(type);
    trObject* o = checkedLink(type->free.next, type);
    if (isHead(o, type)) raise(kBadAddress);
    unlink(o, type);
    o->type = guestAddress(type);
    o->references = 1;
    o->fields = guestAddress(o->fieldWords());
    std::fill_n(o->fieldWords(), facts.fieldCount, 0u);
    for (uint32_t i : facts.vectorFields)
        o->fieldWords()[i] =
            guestAddress(trVecAlloc(checkedGuest<trVectorType>(type->fieldType(i))));
    ++state().active;
    ++state().unreleased;
    linkBefore(o, &type->live, type);
    return o;
}

void trObjDelete(trObject* o) {
    if (!o || o->deleted()) return;
    trObjectType* type = typeOf(o);
    const TypeFacts& facts = factsOf(type);
    for (uint32_t i = 0; i < facts.fieldCount; ++i) {
        uint32_t& field = o->fieldWords()[i];
        uint32_t tag = facts.tags[i];
        uint32_t value = field;
        field = 0;
        if (tag == kVectorTag)
            trVecFree(value ? checkedGuest<uint32_t>(value) : nullptr,
                      checkedGuest<trVectorType>(type->fieldType(i)));
        else if (value) releaseElement(tag, value);
    }
    forgetHandle(o);
    o->fields = 0;
    if (state().active > 0) --state().active;
    releaseRecord(o, type);
}

void trObjDeleteEach(trObjectType* type) {
    // Deleting one object can release others it refers to, so the walk
    // works from a list of the undeleted ones taken first; those keep their
    // list reference until their own turn.
    useType(type);
    std::vector<trObject*> victims;
    for (trObject* o = firstUndeleted(type->live.next, type, forward); o;
         o = firstUndeleted(o->next, type, forward)) {
        victims.push_back(o);
        if (victims.size() > factsOf(type).records) raise(kBadAddress);
    }
    for (trObject* o : victims) trObjDelete(o);
}

void trObjRelease(trObject* o) {
    if (!o || o->references <= 0) return;
    if (o->references > 1) {
        --o->references;
        return;
    }
    releaseRecord(o, typeOf(o));
}

void trObjStore(uint32_t* variable, trObject* o) {
    trObject* old = checkedObject(*variable);
    // Wrapping arithmetic: the count is guest memory and may hold anything.
    if (o) o->references = static_cast<int32_t>(static_cast<uint32_t>(o->references) + 1);
    trObjRelease(old);
    *variable = address(o);
}

int32_t trObjCompare(trObject* a, trObject* b) {
    if (a && a->deleted()) a = nullptr;
    if (b && b->deleted()) b = nullptr;
    return a == b ? 0 : 1;
}

trObject* trObjNext(trObject* o) {
    return o ? firstUndeleted(o->next, typeOf(o), forward) : nullptr;
}

trObject* trObjPrev(trObject* o) {
    return o ? firstUndeleted(o->previous, typeOf(o), backward) : nullptr;
}

trObject* trObjFirst(trObjectType* type) {
    useType(type);
    return firstUndeleted(type->live.next, type, forward);
}

trObject* trObjLast(trObjectType* type) {
    useType(type);
    return firstUndeleted(type->live.previous, type, backward);
}

// Moving between two types' lists would leave each type's walk bound wrong.
trObjectType* commonType(trObject* o, trObject* other) {
    trObjectType* type = typeOf(o);
    if (typeOf(other) != type) raise(kNoSuchObject);
    return type;
}

void trObjInsBefore(trObject* o, trObject* other) {
    if (!o || !other || o == other) return;
    trObjectType* type = commonType(o, other);
    unlink(o, type);
    linkBefore(o, other, type);
}

void trObjInsAfter(trObject* o, trObject* other) {
    if (!o || !other || o == other) return;
    trObjectType* type = commonType(o, other);
    unlink(o, type);
    linkBefore(o, checkedLink(other->next, type), type);
}

int32_t trObjEachFirst(uint32_t* variable, trObjectType* type) {
    return storeFound(variable, trObjFirst(type));
}

int32_t trObjEachNext(uint32_t* variable) {
    return storeFound(variable, trObjNext(checkedObject(*variable)));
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
    trObject* o = guestPointer<trObject>(found->second);
    return typeOf(o) == type ? o : nullptr;
}

void trNullObjEx() { raise("Object does not exist"); }

}  // namespace cmd
}  // namespace trevok
