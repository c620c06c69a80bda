// The string commands. Each consumes its string arguments; most change the
// text of their first argument in place and hand that record back.
#include "language/StringCommands.h"

#include "language/String.h"
#include "platform/os/Clock.h"
#include "runtime/Errors.h"
#include "runtime/HostRoutines.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>

namespace trevok {

namespace {
constexpr const char* kMustBePositive = "parameter must be positive";
constexpr const char* kMustBeAboveZero = "parameter must be greater than 0";

// The part of a text that Mid, Left and Right keep.
struct Cut {
    size_t begin;
    size_t length;
};

Cut midCut(size_t size, int32_t start, int32_t count) {
    if (start <= 0) raise(kMustBeAboveZero);
    const size_t begin = std::min(static_cast<size_t>(start) - 1, size);
    return {begin,
            std::min(count < 0 ? std::string::npos : static_cast<size_t>(count), size - begin)};
}

Cut leftCut(size_t size, int32_t count) {
    if (count < 0) raise(kMustBePositive);
    return {0, std::min(static_cast<size_t>(count), size)};
}

Cut rightCut(size_t size, int32_t count) {
    if (count < 0) raise(kMustBePositive);
    const size_t keep = std::min(static_cast<size_t>(count), size);
    return {size - keep, keep};
}

// Cuts a record's text down to a part, in place: the record keeps its buffer
// and nothing is copied out.
trString* keepCut(trString* s, Cut cut) {
    std::string& text = s->text;
    if (cut.begin > 0)
        std::char_traits<char>::move(text.data(), text.data() + cut.begin, cut.length);
    text.erase(cut.length);
    return s;
}

// A command's result made from its first argument's record.
trString* withText(trString* s, std::string text) {
    s->text = std::move(text);
    return s;
}

// Characters that Trim keeps at the ends: the visible ASCII characters, and
// the bytes above 0x7F, which are letters in the 8-bit character sets that
// programs write their texts in.
bool isVisible(unsigned char c) { return c > 0x20 && c != 0x7F; }

// The local time in a fixed English form, whatever the process locale. A
// program-driven clock's date has no time zone: it reads the same anywhere.
std::string localTimeText(bool date) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    platform::Clock& clock = platform::clock();
    std::time_t now = clock.calendarTime();
    std::tm local{};
    if (clock.programDriven()) {
        gmtime_r(&now, &local);
    } else {
        localtime_r(&now, &local);
    }
    char buffer[64];
    if (date) {
        std::snprintf(buffer, sizeof buffer, "%02d %s %04d", local.tm_mday, kMonths[local.tm_mon],
                      local.tm_year + 1900);
    } else {
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", local.tm_hour, local.tm_min,
                      local.tm_sec);
    }
    return buffer;
}
}  // namespace

namespace cmd {

// Mid, Left and Right and their host routines are inline in their entries'
// calls: a program cutting texts in a loop calls little else.

trString* String(trString* s, int32_t repeat) {
    std::string text = stringTake(s);
    std::string result;
    if (repeat > 0 && !text.empty()) {
        if (text.size() * static_cast<uint64_t>(repeat) > std::numeric_limits<int32_t>::max())
            raise("Out of memory");
        result.reserve(text.size() * static_cast<size_t>(repeat));
        for (int32_t i = 0; i < repeat; ++i) result += text;
    }
    return stringAdopt(std::move(result));
}

[[gnu::always_inline]] inline trString* Left(trString* s, int32_t count) {
    const Cut cut = leftCut(stringView(s).size(), count);
    return keepCut(stringOrEmpty(s), cut);
}

[[gnu::always_inline]] inline trString* Right(trString* s, int32_t count) {
    const Cut cut = rightCut(stringView(s).size(), count);
    return keepCut(stringOrEmpty(s), cut);
}

trString* Replace(trString* s, trString* from, trString* to) {
    std::string find = stringTake(from);
    std::string replacement = stringTake(to);
    s = stringOrEmpty(s);
    // An empty text to find would match everywhere; the text stays as it is.
    if (find.empty()) return s;
    // Built in one pass into a new text: replacing in place would move the
    // rest of the text once per match.
    const std::string& text = s->text;
    size_t found = text.find(find);
    if (found == std::string::npos) return s;
    std::string result;
    size_t copied = 0;
    for (; found != std::string::npos; found = text.find(find, copied)) {
        result.append(text, copied, found - copied);
        result += replacement;
        copied = found + find.size();
    }
    result.append(text, copied, std::string::npos);
    return withText(s, std::move(result));
}

int32_t Instr(trString* s, trString* find, int32_t from) {
    if (from <= 0) raise(kMustBeAboveZero);
    std::string text = stringTake(s);
    std::string pattern = stringTake(find);
    size_t found = text.find(pattern, static_cast<size_t>(from) - 1);
    return found == std::string::npos ? 0 : static_cast<int32_t>(found) + 1;
}

[[gnu::always_inline]] inline trString* Mid(trString* s, int32_t start, int32_t count) {
    const Cut cut = midCut(stringView(s).size(), start, count);
    return keepCut(stringOrEmpty(s), cut);
}

trString* Upper(trString* s) {
    s = stringOrEmpty(s);
    for (char& c : s->text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

trString* Lower(trString* s) {
    s = stringOrEmpty(s);
    for (char& c : s->text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

trString* Trim(trString* s) {
    s = stringOrEmpty(s);
    const std::string& text = s->text;
    size_t begin = 0, end = text.size();
    while (begin < end && !isVisible(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && !isVisible(static_cast<unsigned char>(text[end - 1]))) --end;
    return withText(s, text.substr(begin, end - begin));
}

trString* LSet(trString* s, int32_t size) {
    if (size < 0) raise(kMustBePositive);
    s = stringOrEmpty(s);
    s->text.resize(static_cast<size_t>(size), ' ');
    return s;
}

trString* RSet(trString* s, int32_t size) {
    if (size < 0) raise(kMustBePositive);
    s = stringOrEmpty(s);
    size_t wanted = static_cast<size_t>(size);
    std::string& text = s->text;
    if (wanted < text.size()) text.erase(0, text.size() - wanted);
    else text.insert(0, wanted - text.size(), ' ');
    return s;
}

trString* Chr(int32_t ascii) { return stringNew(std::string(1, static_cast<char>(ascii & 0xFF))); }

int32_t Asc(trString* s) {
    std::string text = stringTake(s);
    return text.empty() ? -1 : static_cast<unsigned char>(text[0]);
}

int32_t Len(trString* s) {
    int32_t length = static_cast<int32_t>(stringView(s).size());
    stringRelease(s);
    return length;
}

trString* Hex(int32_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text(8, '0');
    auto bits = static_cast<uint32_t>(value);
    for (int i = 7; i >= 0; --i, bits >>= 4) text[i] = kDigits[bits & 0xF];
    return stringAdopt(std::move(text));
}

trString* Bin(int32_t value) {
    std::string text(32, '0');
    auto bits = static_cast<uint32_t>(value);
    for (int i = 31; i >= 0; --i, bits >>= 1) text[i] = static_cast<char>('0' + (bits & 1));
    return stringAdopt(std::move(text));
}

trString* CurrentDate() { return stringAdopt(localTimeText(true)); }

trString* CurrentTime() { return stringAdopt(localTimeText(false)); }

// Mid, Left and Right of the string a variable holds, as host code calls
// them: the part is copied into a new string, where loading the variable
// first would copy the whole text and cost a call more. The variable is read
// before the arguments are checked, as the load would be.
[[gnu::always_inline]] inline trString* trStrMidOf(const uint32_t* variable, int32_t start,
                                                   int32_t count) {
    const std::string_view text = stringView(stringFromValue(*variable));
    const Cut cut = midCut(text.size(), start, count);
    return stringNew(text.substr(cut.begin, cut.length));
}

[[gnu::always_inline]] inline trString* trStrLeftOf(const uint32_t* variable, int32_t count) {
    const std::string_view text = stringView(stringFromValue(*variable));
    return stringNew(text.substr(0, leftCut(text.size(), count).length));
}

[[gnu::always_inline]] inline trString* trStrRightOf(const uint32_t* variable, int32_t count) {
    const std::string_view text = stringView(stringFromValue(*variable));
    const Cut cut = rightCut(text.size(), count);
    return stringNew(text.substr(cut.begin, cut.length));
}

}  // namespace cmd

namespace {
void registerHostRoutines() {
    static const HostRoutine kRoutines[] = {
        {"__trStrMidOf", "Mid", handler<&cmd::trStrMidOf>()},
        {"__trStrLeftOf", "Left", handler<&cmd::trStrLeftOf>()},
        {"__trStrRightOf", "Right", handler<&cmd::trStrRightOf>()},
    };
    for (const HostRoutine& routine : kRoutines) registerHostRoutine(routine);
}
}  // namespace

void string_register(RegisterSymbolFn reg) {
    reg("$String$string%repeat", handler<&cmd::String>());
    reg("$Left$string%count", handler<&cmd::Left>());
    reg("$Right$string%count", handler<&cmd::Right>());
    reg("$Replace$string$from$to", handler<&cmd::Replace>());
    reg("%Instr$string$find%from=1", handler<&cmd::Instr>());
    reg("$Mid$string%start%count=-1", handler<&cmd::Mid>());
    reg("$Upper$string", handler<&cmd::Upper>());
    reg("$Lower$string", handler<&cmd::Lower>());
    reg("$Trim$string", handler<&cmd::Trim>());
    reg("$LSet$string%size", handler<&cmd::LSet>());
    reg("$RSet$string%size", handler<&cmd::RSet>());
    reg("$Chr%ascii", handler<&cmd::Chr>());
    reg("%Asc$string", handler<&cmd::Asc>());
    reg("%Len$string", handler<&cmd::Len>());
    reg("$Hex%value", handler<&cmd::Hex>());
    reg("$Bin%value", handler<&cmd::Bin>());
    reg("$CurrentDate", handler<&cmd::CurrentDate>());
    reg("$CurrentTime", handler<&cmd::CurrentTime>());
    registerHostRoutines();
}

CommandModule stringModule() { return plainModule("string", string_register); }

}  // namespace trevok
