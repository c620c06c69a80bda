// trString: the runtime's string record. Compiled code holds only a 32-bit
// string value (a slot number and a generation) that the runtime checks
// before every use; the records, their texts and their list links live in
// host memory, out of the guest's reach, pooled 512 at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace trevok {

struct trString {
    std::string text;
    trString* nextFree = nullptr;  // while the record is free
    uint32_t value = 0;       // what compiled code holds while the record is live, else 0
    uint32_t generation = 0;  // raised on every release, so old values stop matching
    uint32_t slot = 0;        // the record's place in the pool
};

// The text of a value that is not a live string of this run.
inline constexpr const char* kNoSuchString = "String does not exist";

// A new string owned by the caller.
trString* stringNew(std::string_view text = {});
// A new string that takes over the given text without copying it.
trString* stringAdopt(std::string&& text);
// Releases a string; null is ignored. Releasing a record that is not live
// raises kNoSuchString.
void stringRelease(trString* s);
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
uint32_t stringValue(const trString* s);
trString* stringFromValue(uint32_t value);
// The same check without raising: null for 0 and for a bad value.
trString* findString(uint32_t value);

// Number of records holding a constructed text, and of record blocks.
size_t liveStringCount();
size_t stringBlockCount();

// Calls fn for every live record, in the order of their slots.
void forEachLiveString(const std::function<void(const trString*)>& fn);

// Run lifecycle (basic module): reset the pool at create, destroy every live
// string and free the record blocks at close.
void stringsReset();
void stringsDestroyAll();

}  // namespace trevok
