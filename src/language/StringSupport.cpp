/*
 * Compares and converts strings. A routine that takes a trString releases it once the result is
 * computed, so the argument is used up; the others return a new string.
 */
#include "language/StringSupport.h"

#include "cpu/GuestArena.h"
#include "language/NumberText.h"

#include <algorithm>
#include <cstring>

namespace trevok::cmd {

int32_t trStrCompare(trString* a, trString* b) {
    std::string_view x = stringView(a), y = stringView(b);
    // The shared prefix decides first; on a tie the shorter string sorts first, so "ab" comes
    // before "abc".
    size_t common = std::min(x.size(), y.size());
    int difference = common ? std::memcmp(x.data(), y.data(), common) : 0;
    int32_t result = difference < 0 ? -1 : difference > 0 ? 1 : 0;
    if (result == 0 && x.size() != y.size()) result = x.size() < y.size() ? -1 : 1;
    stringRelease(a);
    // One string may be passed as both sides and must be released only once.
    if (b != a) stringRelease(b);
    return result;
}

int32_t trStrToInt(trString* s) {
    int32_t value = textToInt(stringView(s));
    stringRelease(s);
    return value;
}

float trStrToFloat(trString* s) {
    float value = textToFloat(stringView(s));
    stringRelease(s);
    return value;
}

trString* trStrFromInt(int32_t value) { return stringAdopt(intToText(value)); }

trString* trStrFromFloat(float value) { return stringAdopt(floatToText(value)); }

trString* trStrConst(const char* text) {
    return stringNew(text ? checkedGuestText(guestAddress(text)) : "");
}

}  // namespace trevok::cmd
