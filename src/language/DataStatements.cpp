#include "language/DataStatements.h"

#include "cpu/GuestArena.h"
#include "language/NumberText.h"
#include "runtime/Errors.h"

#include <bit>

namespace trevok {

namespace {
enum DataKind : uint32_t { kEnd = 0, kInt = 1, kFloat = 2, kText = 4 };

// The next entry to read. Programs restore to the start of their table
// before reading, so it survives from run to run untouched.
const uint32_t* readPosition = nullptr;

struct Entry {
    uint32_t kind;
    uint32_t value;
};

// The entry at the read position, checked; the caller converts it and then
// advances. A program that never restored has nothing to read.
// The table is module data that compiled code can overwrite, so each entry
// and each text is checked to lie in guest memory as it is read.
Entry nextEntry() {
    if (!readPosition) raise("Out of data");
    const auto* entry = checkedGuest<const uint32_t>(guestAddress(readPosition));
    if (entry[0] == kEnd) raise("Out of data");
    uint32_t kind = entry[0];
    if (kind != kInt && kind != kFloat && kind != kText) raise("Bad data type");
    return Entry{kind, checkedGuest<const uint32_t>(guestAddress(readPosition), 2)[1]};
}

void advance() { readPosition += 2; }

std::string_view entryText(const Entry& entry) { return checkedGuestText(entry.value); }
}  // namespace

namespace cmd {

void trRestore(const uint32_t* entry) { readPosition = entry; }

int32_t trReadInt() {
    Entry entry = nextEntry();
    advance();
    switch (entry.kind) {
        case kInt: return static_cast<int32_t>(entry.value);
        case kFloat: return truncateToInt(std::bit_cast<float>(entry.value));
        default: return textToInt(entryText(entry));
    }
}

float trReadFloat() {
    Entry entry = nextEntry();
    advance();
    switch (entry.kind) {
        case kInt: return static_cast<float>(static_cast<int32_t>(entry.value));
        case kFloat: return std::bit_cast<float>(entry.value);
        default: return textToFloat(entryText(entry));
    }
}

trString* trReadStr() {
    Entry entry = nextEntry();
    advance();
    switch (entry.kind) {
        case kInt: return stringAdopt(intToText(static_cast<int32_t>(entry.value)));
        case kFloat: return stringAdopt(floatToText(std::bit_cast<float>(entry.value)));
        default: return stringNew(entryText(entry));
    }
}

}  // namespace cmd
}  // namespace trevok
