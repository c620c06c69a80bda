// trString: the runtime's string record. Compiled code holds only a 32-bit
// string value (a slot number and a generation) that the runtime checks
// before every use; the records, their texts and their list links live in
// host memory, out of the guest's reach, in one table that grows 512 records
// at a time without moving.
//
// Every string argument of every command goes through stringFromValue and
// most commands make or release a string, so the common paths of those are
// inline here; growing the pool and raising errors are not.
#pragma once

#include "platform/os/ReservedMemory.h"
#include "runtime/Handler.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace trevok {

// A cache line each: finding a record from a value is a shift, and a record
// shares its line with no other.
struct alignas(64) trString {
    std::string text;
    trString* nextFree = nullptr;  // while the record is free
    uint32_t value = 0;       // what compiled code holds while the record is live, else 0
    uint32_t generation = 0;  // raised on every release, so old values stop matching
    uint32_t slot = 0;        // the record's place in the pool
};

// The text of a value that is not a live string of this run.
inline constexpr const char* kNoSuchString = "String does not exist";

namespace detail {
constexpr size_t kStringsPerBlock = 512;
// A value is (generation << kSlotBits) | (slot + 1): never 0, and a slot
// number the pool can check against its size before touching a record.
constexpr unsigned kSlotBits = 25;
constexpr uint32_t kSlotMask = (uint32_t{1} << kSlotBits) - 1;
constexpr uint32_t kGenerationMask = (uint32_t{1} << (32 - kSlotBits)) - 1;
// A released text keeps its buffer for the next string unless it is large.
constexpr size_t kKeptCapacity = 256;

// Records in one reserved table, made 512 at a time, that stay put until the
// run's close: every value is checked, so finding its record must cost no
// more than one load. The free ones form a stack: the next string takes the
// record released last, still in the cache and with the buffer it kept.
struct StringPool {
    trString* freeTop = nullptr;
    trString* records = nullptr;  // the table's base: slot n is records[n]
    size_t live = 0;
    size_t slots = 0;                // records made, a multiple of kStringsPerBlock
    platform::ReservedMemory table;  // reserved once per process
    // Records of a new run start at another generation, so a value kept
    // from an earlier run does not match a record of this one.
    uint32_t runGeneration = 37;

    constexpr StringPool() = default;
    ~StringPool();  // at exit: the texts of records still made
    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;

    trString* record(size_t slot) const { return records + slot; }
};

// Process-wide, as the run's strings are; constant-initialised, so reaching
// it costs no guard.
extern constinit StringPool stringPool;

// Adds a block of free records (raises "Out of memory" at the pool's limit).
void growStringPool();
[[noreturn]] void raiseNoSuchString();

// The live record a value names, or null.
inline trString* stringRecordOf(uint32_t value) {
    const StringPool& p = stringPool;
    const size_t slot = static_cast<size_t>(value & kSlotMask) - 1;  // wraps for 0
    if (slot >= p.slots) return nullptr;
    trString* s = p.record(slot);
    return s->value == value ? s : nullptr;
}

inline trString* newStringRecord() {
    StringPool& p = stringPool;
    if (!p.freeTop) growStringPool();
    trString* s = p.freeTop;
    p.freeTop = s->nextFree;
    s->nextFree = nullptr;
    s->value = ((s->generation & kGenerationMask) << kSlotBits) | (s->slot + 1);
    ++p.live;
    return s;
}
}  // namespace detail

// A new string owned by the caller. A record off the free stack holds an
// empty text (with the buffer it kept), so appending is the whole copy.
inline trString* stringNew(std::string_view text = {}) {
    trString* s = detail::newStringRecord();
    s->text.append(text);
    return s;
}
// A new string that takes over the given text without copying it.
inline trString* stringAdopt(std::string&& text) {
    trString* s = detail::newStringRecord();
    s->text = std::move(text);
    return s;
}
// Releases a string; null is ignored. Releasing a record that is not live
// raises kNoSuchString.
inline void stringRelease(trString* s) {
    if (!s) return;
    if (s->value == 0) detail::raiseNoSuchString();
    if (s->text.capacity() > detail::kKeptCapacity) std::string().swap(s->text);
    else s->text.clear();
    s->value = 0;
    // The raised generation tells the record's old value from its next one.
    ++s->generation;
    detail::StringPool& p = detail::stringPool;
    s->nextFree = p.freeTop;
    p.freeTop = s;
    --p.live;
}
// The text of a string argument (null reads as empty).
inline std::string_view stringView(const trString* s) {
    return s ? std::string_view(s->text) : std::string_view();
}
// A string argument that a command changes in place and returns: a null
// argument is the empty string, so it becomes a new empty record.
inline trString* stringOrEmpty(trString* s) { return s ? s : stringNew(); }

// Copies the text out and releases the argument, as every command does with
// the strings it is given.
std::string stringTake(trString* s);

// The value compiled code holds for a string (0 for null), and back: a value
// that is not a live string of this run raises kNoSuchString.
inline uint32_t stringValue(const trString* s) { return s ? s->value : 0; }
inline trString* stringFromValue(uint32_t value) {
    if (value == 0) return nullptr;
    trString* s = detail::stringRecordOf(value);
    if (!s) detail::raiseNoSuchString();
    return s;
}
// The same check without raising: null for 0 and for a bad value.
inline trString* findString(uint32_t value) { return detail::stringRecordOf(value); }

// Number of records holding a constructed text, and of record blocks.
size_t liveStringCount();
size_t stringBlockCount();

// Calls fn for every live record, in the order of their slots.
void forEachLiveString(const std::function<void(const trString*)>& fn);

// Run lifecycle (basic module): reset the pool at create, destroy every live
// string and free the record blocks at close.
void stringsReset();
void stringsDestroyAll();

// String arguments and results of commands.
template <>
struct RecordWord<trString> {
    static trString* record(uint32_t word) { return stringFromValue(word); }
    static uint32_t word(const trString* s) { return stringValue(s); }
};

}  // namespace trevok
