/*
 * Turns the argument of a print command into lines of text by reading the memory of the suspended
 * program. print splits the argument into a name, a type suffix and indexes, and the symbol table
 * decides whether the name is a plain global, an array or a type. The words found are then
 * rendered by kind, and objects field by field from the descriptors their type carries. Values
 * read from the program are checked or limited before they steer further reads or loops, and a
 * request that cannot be met ends in an exception whose text is meant for the user.
 */
#include "ValuePrinter.h"

#include "cpu/GuestArena.h"
#include "language/Arrays.h"
#include "language/NumberText.h"
#include "language/Objects.h"
#include "language/String.h"

#include <bit>
#include <cctype>
#include <charconv>
#include <cstddef>
#include <stdexcept>

namespace trevok::console {

namespace {

using replay::ObjectRef;
using replay::ProgramState;

// Being noreturn, it can end a function such as global without a return value after it.
[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Works on the view alone and copies nothing, so the result is valid only as long as the text
// passed in.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// The suffixes #, $ and % and the bracket are not name characters, which is how print finds the
// end of a name.
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Texts are shown quoted, control bytes escaped, so a program's text cannot
// move the terminal's cursor; very long ones are cut.
std::string quotedText(std::string_view text) {
    constexpr size_t kLongest = 1000;
    std::string out = "\"";
    for (size_t i = 0; i < text.size() && i < kLongest; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes above 0x7f pass unchanged, so text beyond ASCII stays as the program wrote it.
        if (c < 0x20 || c == 0x7f) {
            static const char kHex[] = "0123456789abcdef";
            out += "\\x";
            // High half first: a newline, 10, gives 0 and 10 and is shown as \x0a.
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    // The dots stand outside the quotes, so they cannot be taken for part of the text. A text of
    // exactly 1000 bytes is shown whole, without them.
    out += text.size() > kLongest ? "\"..." : "\"";
    return out;
}

std::string liveText(uint32_t value) {
    // A zero word is shown as an empty text, with no lookup. Any other value is looked up first,
    // and one that names no live text is shown as a number.
    if (value == 0) return "\"\"";
    const trString* s = findString(value);
    return s ? quotedText(s->text) : "(no live text: " + std::to_string(value) + ")";
}

// Fields of fixed arrays and nested objects are shown this deep, no deeper.
constexpr int kDeepest = 2;
// The field count is read from the program's memory; this bounds the loop that trusts it.
constexpr uint32_t kMostFields = 1024;
constexpr int32_t kMostVectorShown = 16;

}  // namespace

ValuePrinter::ValuePrinter(const ProgramState& state) : state_(state) {
    for (const auto& [symbol, address] : state_.symbols()) {
        // A symbol such as _tplayer marks a type. Its address is the key because objects carry the
        // address of their type, which isObject and objectText look up here.
        if (symbol.starts_with("_t") && symbol.size() > 2)
            typeNames_.emplace(address, symbol.substr(2));
    }
}

std::vector<std::string> ValuePrinter::print(std::string_view expression) const {
    expression = trimmed(expression);
    if (expression.empty()) fail("print what? A global, an array element or 'each TYPE'");
    // The space is part of the test, so a global called eachother is still read as a name.
    // Lowering makes EACH work too.
    if (lowered(expression.substr(0, 5)) == "each ") {
        const std::string type(trimmed(expression.substr(5)));
        const std::string symbol = symbolFor(type, "_t");
        if (symbol.empty()) fail("the program has no type '" + type + "'");
        return objectsOf(symbol, type);
    }
    size_t end = 0;
    while (end < expression.size() && isNameChar(expression[end])) ++end;
    // An empty name is caught first, so the digit test has a character to look at.
    if (end == 0 || std::isdigit(static_cast<unsigned char>(expression[0])))
        fail("'" + std::string(expression) + "' is not a name");
    const std::string name(expression.substr(0, end));
    Kind kind = Kind::Integer;
    // The suffix picks how the word is shown, not which global is read: score and score# find the
    // same symbol. Without a suffix the kind is Integer.
    if (end < expression.size() &&
        (expression[end] == '#' || expression[end] == '$' || expression[end] == '%')) {
        kind = expression[end] == '#'   ? Kind::Float
               : expression[end] == '$' ? Kind::Text
                                        : Kind::Integer;
        ++end;
    }
    // Includes the suffix, so the answer repeats the name as the user typed it.
    const std::string shown(expression.substr(0, end));
    std::string_view rest = trimmed(expression.substr(end));
    if (rest.empty()) return global(name, kind, shown);
    // A lone bracket fails one of the two tests, so rest has at least two characters when they are
    // cut off below.
    if (rest.front() != '(' || rest.back() != ')')
        fail("expected NAME or NAME(INDEX, ...) after print");
    return element(name, kind, shown, rest.substr(1, rest.size() - 2));
}

std::string ValuePrinter::symbolFor(const std::string& name, std::string_view prefix) const {
    const LinkTable& symbols = state_.symbols();
    // The lowered name is tried first, then the name as typed: Score with _v looks for _vscore and
    // then _vScore. Empty means neither exists.
    for (const std::string& candidate :
         {std::string(prefix) + lowered(name), std::string(prefix) + name}) {
        if (symbols.contains(candidate)) return candidate;
    }
    return {};
}

std::vector<std::string> ValuePrinter::global(const std::string& name, Kind kind,
                                              const std::string& shown) const {
    // The order decides what a name shared by several symbols means: a plain global first, then an
    // array, then the live objects of a type.
    std::string symbol = symbolFor(name, "_v");
    // Modules written in C define their globals under their plain names.
    if (symbol.empty() && state_.symbols().contains(name) && symbolFor(name, "_a").empty())
        symbol = name;
    if (!symbol.empty())
        return {shown + " = " + wordText(ProgramState::wordAt(state_.address(symbol)), kind)};
    if (std::string array = symbolFor(name, "_a"); !array.empty())
        return wholeArray(array, kind, shown);
    if (std::string type = symbolFor(name, "_t"); !type.empty()) return objectsOf(type, name);
    fail("the program has no global '" + name + "'");
}

int32_t ValuePrinter::indexValue(std::string_view text) const {
    text = trimmed(text);
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text; otherwise it is tried as a name. A value such as -1
    // passes here and is refused by the range check in elementText.
    if (error == std::errc() && end == text.data() + text.size()) return value;
    // A global used as an index may carry the integer suffix, which is not part of its symbol.
    const std::string name(text.ends_with('%') ? text.substr(0, text.size() - 1) : text);
    std::string symbol = symbolFor(name, "_v");
    if (symbol.empty() && state_.symbols().contains(name)) symbol = name;
    if (symbol.empty())
        fail("an index must be a number or an integer global, not '" + std::string(text) + "'");
    return state_.integer(symbol);
}

std::vector<std::string> ValuePrinter::element(const std::string& name, Kind kind,
                                               const std::string& shown,
                                               std::string_view indexText) const {
    const std::string symbol = symbolFor(name, "_a");
    if (symbol.empty()) fail("the program has no array '" + name + "'");
    std::vector<int32_t> index;
    std::string indexShown;
    while (true) {
        const size_t comma = indexText.find(',');
        // Without a comma, substr takes all that is left. For grid(2, i) with i at 5 this collects
        // 2 and 5, and the answer is headed grid(2, 5), showing the value that was used.
        index.push_back(indexValue(indexText.substr(0, comma)));
        indexShown += (indexShown.empty() ? "" : ", ") + std::to_string(index.back());
        if (comma == std::string_view::npos) break;
        indexText.remove_prefix(comma + 1);
    }
    return {shown + "(" + indexShown + ") = " + elementText(symbol, name, kind, index)};
}

// Element (i0, i1, ...) is word i0 + i1 * size0 + ... of the storage, as
// ProgramState reads it; texts are known by the array's own kind.
std::string ValuePrinter::elementText(const std::string& symbol, const std::string& name, Kind kind,
                                      const std::vector<int32_t>& index) const {
    const std::vector<int32_t> sizes = state_.arraySizes(symbol);
    // No sizes means there is no storage to read yet.
    if (sizes.empty()) fail("the array '" + name + "' is not dimensioned yet");
    if (sizes.size() != index.size())
        fail("'" + name + "' has " + std::to_string(sizes.size()) + " dimension(s), not " +
             std::to_string(index.size()));
    // 64 bits, so that the product of the sizes is not held to the 32-bit range of the sizes
    // themselves.
    int64_t offset = 0, scale = 1;
    for (size_t k = 0; k < index.size(); ++k) {
        // Checked for each dimension before it is added; a total within the storage could still
        // come from an index outside its own dimension.
        if (index[k] < 0 || index[k] >= sizes[k])
            fail("index " + std::to_string(index[k]) + " is outside dimension " +
                 std::to_string(k + 1) + " of '" + name + "' (0 to " +
                 std::to_string(sizes[k] - 1) + ")");
        // In an array of 10 x 5, element (2, 3) is 2 * 1 + 3 * 10 = word 32, which is 128 bytes
        // into the storage.
        offset += index[k] * scale;
        scale *= sizes[k];
    }
    // The find needs no check: both ways into this function got the symbol from symbolFor, which
    // returns only names in the table.
    const uint32_t array = state_.symbols().find(symbol)->second;
    const uint32_t storage = ProgramState::wordAt(array + offsetof(trArray, storage));
    const uint32_t word = ProgramState::wordAt(storage + static_cast<uint32_t>(offset * 4));
    const auto arrayKind =
        static_cast<int32_t>(ProgramState::wordAt(array + offsetof(trArray, kind)));
    // An array of texts is shown as text even without $. Other arrays follow the suffix, so floats
    // need the #: without it 1.0 would appear as its bits, 1065353216.
    return wordText(word, arrayKind == kStringTag ? Kind::Text : kind);
}

std::vector<std::string> ValuePrinter::wholeArray(const std::string& symbol, Kind kind,
                                                  const std::string& shown) const {
    const std::vector<int32_t> sizes = state_.arraySizes(symbol);
    if (sizes.empty()) return {shown + " = an array not dimensioned yet"};
    std::string text = shown + " = an array of ";
    for (size_t k = 0; k < sizes.size(); ++k) text += (k ? " x " : "") + std::to_string(sizes[k]);
    // Only an array of one dimension with at most 16 elements is listed. One of 20 is answered
    // with its size alone.
    if (sizes.size() > 1 || sizes[0] > kMostVectorShown) return {text};
    text += ": [";
    for (int32_t i = 0; i < sizes[0]; ++i)
        text += (i ? ", " : "") + elementText(symbol, shown, kind, {i});
    return {text + "]"};
}

std::vector<std::string> ValuePrinter::objectsOf(const std::string& symbol,
                                                 const std::string& shown) const {
    const std::vector<ObjectRef> objects = state_.objectsOf(symbol);
    std::vector<std::string> lines = {shown + ": " + std::to_string(objects.size()) +
                                      " live object" + (objects.size() == 1 ? "" : "s")};
    // The heading above gives the full count, even when only the first kMostListed objects follow.
    for (size_t i = 0; i < objects.size() && i < kMostListed; ++i)
        lines.push_back("  " + objectText(objects[i].address, 0));
    if (objects.size() > kMostListed)
        lines.push_back("  ... and " + std::to_string(objects.size() - kMostListed) + " more");
    return lines;
}

std::string ValuePrinter::wordText(uint32_t word, Kind kind) const {
    switch (kind) {
        // The word holds the float's bits, so they are reinterpreted, not converted.
        case Kind::Float: return floatToText(std::bit_cast<float>(word));
        case Kind::Text: return liveText(word);
        case Kind::Integer: break;
    }
    // An object reference is a plain word too: shown as the object when it
    // is one of the program's records.
    if (isObject(word)) return objectText(word, 0);
    return std::to_string(static_cast<int32_t>(word));
}

bool ValuePrinter::isObject(uint32_t word) const {
    // The whole header must lie within the guest's memory before anything is read through word,
    // which may be any integer the program holds.
    if (word == 0 || !GuestArena::instance().contains(
                         reinterpret_cast<const void*>(uintptr_t{word}), sizeof(trObject)))
        return false;
    const uint32_t fields = ProgramState::wordAt(word + offsetof(trObject, fields));
    // Both must hold: the type word is the address of a known type, and the fields pointer is
    // either zero, for a deleted object, or points just behind the header.
    return typeNames_.contains(ProgramState::wordAt(word + offsetof(trObject, type))) &&
           (fields == 0 || fields == word + sizeof(trObject));
}

// Expects an address already known to be an object, from isObject or from the list of live ones,
// as it reads the header without checking.
std::string ValuePrinter::objectText(uint32_t object, int depth) const {
    const uint32_t type = ProgramState::wordAt(object + offsetof(trObject, type));
    auto named = typeNames_.find(type);
    const std::string typeName = named != typeNames_.end() ? named->second : "object";
    // Tested before the depth and the fields, since a deleted object has none to show.
    if (ProgramState::wordAt(object + offsetof(trObject, fields)) == 0)
        return "Null (a deleted " + typeName + ")";
    // This also ends chains that lead back to themselves. A node linked to itself with value 1 is
    // shown as node [1, node [1, node [...]]].
    if (depth >= kDeepest) return typeName + " [...]";
    const uint32_t count = ProgramState::wordAt(type + offsetof(trObjectType, fieldCount));
    if (count > kMostFields)
        fail("the type " + typeName + " claims " + std::to_string(count) + " fields");
    std::string text = typeName + " [";
    for (uint32_t i = 0; i < count; ++i) {
        // The type's header is followed by one descriptor address per field and the object's
        // header by one value per field, so the same i pairs the two.
        const uint32_t descriptor = ProgramState::wordAt(type + sizeof(trObjectType) + 4 * i);
        const uint32_t word = ProgramState::wordAt(object + sizeof(trObject) + 4 * i);
        text += (i ? ", " : "") + fieldText(descriptor, word, depth + 1);
    }
    return text + "]";
}

std::string ValuePrinter::fieldText(uint32_t descriptor, uint32_t word, int depth) const {
    // The first word of a descriptor is its tag, which alone decides how the field's word is read;
    // no suffix is involved here.
    switch (ProgramState::wordAt(descriptor)) {
        case kIntTag: return std::to_string(static_cast<int32_t>(word));
        case kFloatTag: return floatToText(std::bit_cast<float>(word));
        case kStringTag: return liveText(word);
        case kObjectTag:
            if (word == 0) return "Null";
            // A reference that leads to no object of a known type is shown as a number instead of
            // being followed.
            return isObject(word) ? objectText(word, depth)
                                  : "(no object: " + std::to_string(word) + ")";
        case kVectorTag: {
            const auto count = static_cast<int32_t>(
                ProgramState::wordAt(descriptor + offsetof(trVectorType, count)));
            const uint32_t elementType =
                ProgramState::wordAt(descriptor + offsetof(trVectorType, elementType));
            // The count is taken as signed, so a negative one is caught here along with a vector
            // that has no storage.
            if (word == 0 || count < 0) return "[]";
            std::string text = "[";
            // At most 16 elements are read, whatever the count says. They get the same depth as
            // the field, so objects in a vector are cut off at the same level as objects held
            // directly.
            for (int32_t i = 0; i < count && i < kMostVectorShown; ++i)
                text += (i ? ", " : "") +
                        fieldText(elementType,
                                  ProgramState::wordAt(word + 4 * static_cast<uint32_t>(i)), depth);
            return text + (count > kMostVectorShown ? ", ...]" : "]");
        }
        // A tag not listed above still gives an answer, the bare word as a signed number.
        default: return std::to_string(static_cast<int32_t>(word));
    }
}

}  // namespace trevok::console
