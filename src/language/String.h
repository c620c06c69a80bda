// trString: the runtime's string record. Compiled code only ever holds
// pointers to records (guest addresses); the text itself lives on the host.
// Records are pooled 512 at a time in tracked blocks of the guest arena.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace trevok {

struct trString {
    std::string text;
    trString* next;
    trString* previous;
};

// A new string owned by the caller.
trString* stringNew(std::string_view text = {});
// A new string that takes over the given text without copying it.
trString* stringAdopt(std::string&& text);
// Releases a string; null is ignored.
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

// Number of records holding a constructed text.
size_t liveStringCount();

// Calls fn for every live record, oldest first.
template <typename Fn>
void forEachLiveString(Fn&& fn);
const trString* liveStringsHead();

// Run lifecycle (basic module): reset the pool at create, destroy every live
// string at close.
void stringsReset();
void stringsDestroyAll();

template <typename Fn>
void forEachLiveString(Fn&& fn) {
    const trString* head = liveStringsHead();
    for (const trString* s = head->next; s != head; s = s->next) fn(s);
}

}  // namespace trevok
