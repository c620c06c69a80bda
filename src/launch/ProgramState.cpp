/*
 * Reads a program's data by name in two steps: a name is resolved to a guest address, then the
 * word there is fetched and interpreted as the kind asked for. Array elements and object fields
 * add a step that computes the address from the program's own headers, checking index or field on
 * the way. All guest reads go through wordAt, and nothing read is cached, so each call sees the
 * memory as it is at that moment. Problems leave through fail as exceptions.
 */
#include "launch/ProgramState.h"

#include "cpu/GuestArena.h"
#include "language/Arrays.h"
#include "language/Objects.h"
#include "language/String.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <stdexcept>

namespace trevok::replay {

namespace {
const void* hostPointer(uint32_t address) {
    // A guest address is a host address with the same number, so widening it is the whole
    // translation.
    return reinterpret_cast<const void*>(uintptr_t{address});
}

[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

std::string quoted(std::string_view name) { return "'" + std::string(name) + "'"; }

std::string objectText(ObjectRef object) { return "object " + std::to_string(object.address); }

// More objects than the arena could hold means the list is damaged.
constexpr size_t kMostObjects = 1u << 26;
}  // namespace

uint32_t ProgramState::lookup(std::string_view name, std::string_view prefix,
                              std::string_view kind) const {
    // The exact name wins: if a module defines both "score" and "_vscore", asking for "score"
    // gives the first.
    if (auto found = symbols_.find(name); found != symbols_.end()) return found->second;
    if (auto found = symbols_.find(std::string(prefix) + std::string(name));
        found != symbols_.end())
        return found->second;
    fail("the module defines no " + std::string(kind) + " " + quoted(name));
}

// Only the prefix for globals is tried, so "level" is not found when just "_alevel" exists; arrays
// and types need their full names here.
bool ProgramState::defines(std::string_view name) const {
    return symbols_.contains(name) || symbols_.contains("_v" + std::string(name));
}

uint32_t ProgramState::address(std::string_view name) const { return lookup(name, "_v", "global"); }

uint32_t ProgramState::wordAt(uint32_t address) {
    const void* at = hostPointer(address);
    // The range check covers all four bytes, so a word that straddles the end of the arena is
    // refused. The copy by memcpy also works for an unaligned address.
    if (!GuestArena::instance().contains(at, 4))
        fail("address " + std::to_string(address) + " is outside the program's memory");
    uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
}

// The kind of a global is not known here: asking for a float variable as an integer returns its
// raw bits, not a converted value.
int32_t ProgramState::integer(std::string_view name) const {
    return static_cast<int32_t>(wordAt(address(name)));
}

float ProgramState::real(std::string_view name) const {
    // Reinterprets the bits, so the word 0x3F800000 reads as 1.0.
    return std::bit_cast<float>(wordAt(address(name)));
}

std::string ProgramState::text(std::string_view name) const {
    return stringAt(wordAt(address(name)), quoted(name));
}

// The reference is returned as found; it may be null or refer to a deleted object, which live()
// can tell.
ObjectRef ProgramState::object(std::string_view name) const {
    return ObjectRef{wordAt(address(name))};
}

// Only a live string of the run is read: a stale or forged value is reported.
std::string ProgramState::stringAt(uint32_t value, const std::string& what) {
    // Zero is a valid empty string, so it must be answered before the lookup, whose failure is an
    // error.
    if (value == 0) return {};
    const trString* s = findString(value);
    if (!s) fail(what + " holds no live string");
    return s->text;
}

// Element (i0, i1, ...) is word i0 + i1 * size0 + i2 * size0 * size1 ...
// of the storage.
uint32_t ProgramState::elementAddress(std::string_view name,
                                      std::initializer_list<int32_t> index) const {
    const std::vector<int32_t> sizes = arraySizes(name);
    if (sizes.empty()) fail("the array " + quoted(name) + " is not dimensioned");
    // Equal counts are what keep sizes[k] in range in the loop below.
    if (sizes.size() != index.size())
        fail("the array " + quoted(name) + " has " + std::to_string(sizes.size()) +
             " dimensions, not " + std::to_string(index.size()));
    // With sizes 4 and 3, index (2, 1) gives 2 + 1 * 4 = 6, which is 24 bytes into the storage.
    // 64-bit arithmetic keeps the int32 factors from overflowing at once.
    int64_t offset = 0, scale = 1;
    size_t k = 0;
    for (int32_t i : index) {
        if (i < 0 || i >= sizes[k])
            fail("index " + std::to_string(i) + " is outside dimension " + std::to_string(k + 1) +
                 " of " + quoted(name) + " (size " + std::to_string(sizes[k]) + ")");
        offset += i * scale;
        scale *= sizes[k++];
    }
    const uint32_t storage = wordAt(lookup(name, "_a", "array") + offsetof(trArray, storage));
    return storage + static_cast<uint32_t>(offset * 4);
}

std::vector<int32_t> ProgramState::arraySizes(std::string_view name) const {
    const uint32_t array = lookup(name, "_a", "array");
    if (wordAt(array + offsetof(trArray, storage)) == 0) return {};
    const auto dimensions = static_cast<int32_t>(wordAt(array + offsetof(trArray, dimensions)));
    // Bounds the loop below before a damaged header can make it run long.
    if (dimensions < 1 || dimensions > 64)
        fail("the array " + quoted(name) + " has no sensible dimensions");
    std::vector<int32_t> sizes;
    int64_t scale = 1;
    for (int32_t k = 0; k < dimensions; ++k) {
        // The words after the header are running products, not sizes: 4 and 12 stand for sizes 4
        // and 12 / 4 = 3. A product of zero or less makes the next size 0, which avoids dividing
        // by zero and leaves no valid index in that dimension.
        const int64_t next = static_cast<int32_t>(wordAt(array + sizeof(trArray) + 4 * k));
        sizes.push_back(static_cast<int32_t>(scale > 0 ? next / scale : 0));
        scale = next;
    }
    return sizes;
}

int32_t ProgramState::arrayInteger(std::string_view name,
                                   std::initializer_list<int32_t> index) const {
    return static_cast<int32_t>(wordAt(elementAddress(name, index)));
}

float ProgramState::arrayReal(std::string_view name, std::initializer_list<int32_t> index) const {
    return std::bit_cast<float>(wordAt(elementAddress(name, index)));
}

std::string ProgramState::arrayText(std::string_view name,
                                    std::initializer_list<int32_t> index) const {
    return stringAt(wordAt(elementAddress(name, index)), "an element of " + quoted(name));
}

ObjectRef ProgramState::arrayObject(std::string_view name,
                                    std::initializer_list<int32_t> index) const {
    return ObjectRef{wordAt(elementAddress(name, index))};
}

std::vector<ObjectRef> ProgramState::objectsOf(std::string_view typeName) const {
    const uint32_t type = lookup(typeName, "_t", "type");
    const uint32_t head = type + offsetof(trObjectType, live);
    std::vector<ObjectRef> objects;
    // The list is circular and its head lies inside the type record. The walk starts after the
    // head and stops on returning to it, so the head is not reported and an empty list, whose head
    // points to itself, gives no objects.
    for (uint32_t at = wordAt(head + offsetof(trObject, next)); at != head;
         at = wordAt(at + offsetof(trObject, next))) {
        // A damaged list may loop without passing the head again; this limit ends such a walk.
        if (objects.size() >= kMostObjects)
            fail("the live list of " + quoted(typeName) + " does not end");
        objects.push_back(ObjectRef{at});
    }
    return objects;
}

bool ProgramState::live(ObjectRef object) const {
    // A deleted object has a zero fields word. Null is answered without touching memory, but an
    // address outside the arena throws instead of giving false.
    return object.address != 0 && wordAt(object.address + offsetof(trObject, fields)) != 0;
}

uint32_t ProgramState::fieldAddress(ObjectRef object, int32_t field) const {
    if (!object) fail("no object: the reference is null");
    // The fields word is checked before the type is followed, so a deleted object is reported as
    // such and its type is not consulted.
    const uint32_t fields = wordAt(object.address + offsetof(trObject, fields));
    if (fields == 0) fail(objectText(object) + " is deleted");
    const uint32_t type = wordAt(object.address + offsetof(trObject, type));
    const uint32_t count = wordAt(type + offsetof(trObjectType, fieldCount));
    // Negative numbers are refused before the cast, which would turn them into large unsigned
    // ones.
    if (field < 0 || static_cast<uint32_t>(field) >= count)
        fail(objectText(object) + " has no field " + std::to_string(field) + " (its type has " +
             std::to_string(count) + ")");
    // Fields are one word each: field 2 lies 8 bytes after the first.
    return fields + 4 * static_cast<uint32_t>(field);
}

// Only the field's number is checked, not its kind, so the caller must know which reader suits it.
int32_t ProgramState::integerField(ObjectRef object, int32_t field) const {
    return static_cast<int32_t>(wordAt(fieldAddress(object, field)));
}

float ProgramState::realField(ObjectRef object, int32_t field) const {
    return std::bit_cast<float>(wordAt(fieldAddress(object, field)));
}

std::string ProgramState::textField(ObjectRef object, int32_t field) const {
    return stringAt(wordAt(fieldAddress(object, field)),
                    "field " + std::to_string(field) + " of " + objectText(object));
}

// Only the holding object has to be live; the reference read from it may be null or stale.
ObjectRef ProgramState::objectField(ObjectRef object, int32_t field) const {
    return ObjectRef{wordAt(fieldAddress(object, field))};
}

}  // namespace trevok::replay
