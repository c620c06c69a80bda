#include "language/RuntimeStats.h"

#include "language/Objects.h"
#include "language/String.h"

namespace trevok {

namespace {
// A string as the program knows it (its value, where the pointer would
// stand) in eight upper-case hexadecimal digits.
std::string hexAddress(const trString* record) {
    static const char kDigits[] = "0123456789ABCDEF";
    uint32_t address = stringValue(record);
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i, address >>= 4) text[i] = kDigits[address & 0xF];
    return text;
}
}  // namespace

std::string runtimeStatsText() {
    std::string text = "Active strings:" + std::to_string(liveStringCount()) + "\n";
    text += "Active objects:" + std::to_string(activeObjectCount()) + "\n";
    text += "Unreleased Objects:" + std::to_string(unreleasedObjectCount()) + "\n";
    forEachLiveString([&](const trString* s) { text += "string@" + hexAddress(s) + "\n"; });
    return text;
}

namespace cmd {

void RuntimeStats() {
    std::string text = runtimeStatsText();
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace cmd
}  // namespace trevok
