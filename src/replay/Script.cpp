/*
 * Reads and writes the text form of a replay script. loadScript() reads the file and passes its
 * text to Parser, which cuts it into lines and statements, takes each statement apart with Words,
 * and collects events that are sorted by stamp at the end. The format functions turn a script back
 * into lines the parser accepts; a recording uses formatHeader() and formatEvent() to write its
 * file piece by piece. Errors are thrown as ScriptError: the parser knows only the line, and
 * loadScript() adds the file name.
 */
#include "replay/Script.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

namespace trevok::replay {

namespace {
std::string placeOf(int32_t line, const std::string& file) {
    if (file.empty()) return line > 0 ? "line " + std::to_string(line) + ": " : "";
    return file + (line > 0 ? ":" + std::to_string(line) : "") + ": ";
}
}  // namespace

// The bare message is kept beside the full text, so loadScript() can throw it again with a path
// without the place appearing twice.
ScriptError::ScriptError(int32_t line, const std::string& message, const std::string& file)
    : std::runtime_error(placeOf(line, file) + message), line_(line), message_(message) {}

namespace {

constexpr std::string_view kMagic = "trevok-replay";

struct KeyName {
    std::string_view name;
    int32_t key;
};

// Names a hand-written script may use instead of key numbers.
constexpr KeyName kKeyNames[] = {
    {"escape", 1},     {"backspace", 14}, {"tab", 15},     {"enter", 28}, {"lctrl", 29},
    {"lshift", 42},    {"rshift", 54},    {"lalt", 56},    {"space", 57}, {"f1", 59},
    {"f2", 60},        {"f3", 61},        {"f4", 62},      {"f5", 63},    {"f6", 64},
    {"f7", 65},        {"f8", 66},        {"f9", 67},      {"f10", 68},   {"f11", 87},
    {"f12", 88},       {"rctrl", 157},    {"ralt", 184},   {"home", 199}, {"up", 200},
    {"pageup", 201},   {"left", 203},     {"right", 205},  {"end", 207},  {"down", 208},
    {"pagedown", 209}, {"insert", 210},   {"delete", 211}, {"q", 16},     {"w", 17},
    {"e", 18},         {"r", 19},         {"t", 20},       {"y", 21},     {"u", 22},
    {"i", 23},         {"o", 24},         {"p", 25},       {"a", 30},     {"s", 31},
    {"d", 32},         {"f", 33},         {"g", 34},       {"h", 35},     {"j", 36},
    {"k", 37},         {"l", 38},         {"z", 44},       {"x", 45},     {"c", 46},
    {"v", 47},         {"b", 48},         {"n", 49},       {"m", 50},
};

// The index is the axis number in an event. Both the parser and formatEvent() use this table, so a
// written axis reads back as the same number.
constexpr std::string_view kAxisNames[] = {"x", "y", "z"};

// The words are views into `text`, which must outlive them. Runs of blanks count as one separator:
// "a  b " gives "a" and "b".
std::vector<std::string_view> splitWords(std::string_view text) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// Also drops a carriage return at the end, so lines ending in "\r\n" parse like those ending in
// "\n"; splitWords() would leave it stuck to the last word.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Reads one statement's words in order, with errors naming the line.
class Words {
public:
    Words(std::vector<std::string_view> words, int32_t line)
        : words_(std::move(words)), line_(line) {}

    [[noreturn]] void fail(const std::string& message) const { throw ScriptError(line_, message); }

    bool done() const { return next_ >= words_.size(); }
    // At the end this gives an empty word, which matches no keyword or key name, so callers can
    // test for optional words without asking done() first.
    std::string_view peek() const { return done() ? std::string_view() : words_[next_]; }

    // The words are consumed here or after a successful peek(), so running out of words ends in an
    // error and never in a read past the vector.
    std::string_view take(std::string_view what) {
        if (done()) fail("the statement ends early: " + std::string(what) + " expected");
        return words_[next_++];
    }

    void expect(std::string_view word) {
        std::string_view got = take("'" + std::string(word) + "'");
        if (got != word)
            fail("'" + std::string(word) + "' expected, found '" + std::string(got) + "'");
    }

    // The whole word must be a decimal number: "12x" fails because characters are left over, and a
    // value too large for 64 bits fails through the error code. The range, with both ends
    // included, is tested before callers narrow the result to 32 bits.
    int64_t number(std::string_view what, int64_t low, int64_t high) {
        std::string_view word = take(what);
        int64_t value = 0;
        auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (error != std::errc() || end != word.data() + word.size())
            fail(std::string(what) + " expected, found '" + std::string(word) + "'");
        if (value < low || value > high)
            fail(std::string(what) + " " + std::string(word) + " is outside " +
                 std::to_string(low) + ".." + std::to_string(high));
        return value;
    }

    // Names are tried first, then a number from 1 to 255, so "q" and "16" give the same key.
    // Digits are always key numbers: "1" is the same key as "escape", not the key with that digit
    // on it.
    int32_t key() {
        std::string_view word = peek();
        for (const KeyName& name : kKeyNames)
            if (word == name.name) {
                ++next_;
                return name.key;
            }
        return static_cast<int32_t>(number("a key number", 1, 255));
    }

    int32_t axis() {
        std::string_view word = take("an axis (x, y or z)");
        for (size_t i = 0; i < std::size(kAxisNames); ++i)
            if (word == kAxisNames[i]) return static_cast<int32_t>(i);
        fail("an axis (x, y or z) expected, found '" + std::string(word) + "'");
    }

    // "frame N" with an optional "time MS"; where the word "frame" was said
    // just before ("from frame 10 to 200"), it may be left out.
    Stamp stamp(bool frameWordOptional = false) {
        Stamp stamp;
        // After "to", both "frame 200" and plain "200" are accepted; elsewhere a missing "frame"
        // is an error.
        if (!frameWordOptional || peek() == "frame") expect("frame");
        stamp.frame = number("a frame number", 0, std::numeric_limits<int32_t>::max());
        // Without "time" the stamp keeps its default for the milliseconds; -1 there marks a stamp
        // that names a frame alone.
        if (peek() == "time") {
            ++next_;
            stamp.millis =
                number("a time in milliseconds", 0, std::numeric_limits<int64_t>::max() / 60);
        }
        return stamp;
    }

    Stamp at() {
        expect("at");
        return stamp();
    }

    // Called once a statement is complete, so that leftover words, as in "stop at frame 5 now",
    // are reported rather than ignored.
    void end() {
        if (!done()) fail("unexpected '" + std::string(peek()) + "' at the end of the statement");
    }

    int32_t line() const { return line_; }

private:
    std::vector<std::string_view> words_;
    size_t next_ = 0;
    int32_t line_;
};

class Parser {
public:
    // Good for one text per Parser: the result is moved out, and the version flag and last stamp
    // are not reset.
    Script run(std::string_view text) {
        int32_t lineNumber = 0;
        size_t at = 0;
        // The test is <= so that a last line without a newline is read too. For "a\nb" the loop
        // starts at 0 and 2, then stops at 4. A text that ends in a newline gives one more, empty
        // line, which line() skips.
        while (at <= text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string_view::npos) end = text.size();
            ++lineNumber;
            line(trim(text.substr(at, end - at)), lineNumber);
            at = end + 1;
        }
        if (!versionSeen_) throw ScriptError(0, "the script is empty: 'trevok-replay 1' expected");
        // Statements come in order of their first stamp; the second half of a
        // press or hold may land after later statements.
        std::stable_sort(script_.events.begin(), script_.events.end(),
                         [](const Event& x, const Event& y) { return x.at < y.at; });
        return std::move(script_);
    }

private:
    void line(std::string_view text, int32_t number) {
        // A '#' starts a comment only at the beginning of a line; after a statement it is an
        // unexpected word.
        if (text.empty() || text.front() == '#') return;
        // The first line with content must be the version line, and it is taken whole: a ';' does
        // not separate statements there.
        if (!versionSeen_) {
            version(Words(splitWords(text), number));
            return;
        }
        // Handled before the split at ';' because a command line may contain that character
        // itself. The length of the keyword is 12, and the character after it must be a blank, so
        // a longer word such as "command-lines" is not taken for it.
        if (text.starts_with("command-line") &&
            (text.size() == 12 || text[12] == ' ' || text[12] == '\t')) {
            // The keyword alone sets an empty command line, which differs from leaving the
            // statement out: formatHeader() writes the first and omits the second.
            script_.commandLine = std::string(trim(text.substr(12)));
            return;
        }
        // Several statements may share a line, separated by ';'.
        size_t at = 0;
        // Works like the loop in run(): "press q at frame 5; stop at frame 9" gives two statements
        // that share one line number for errors. Empty parts, as after a trailing ';', are
        // skipped.
        while (at <= text.size()) {
            size_t end = text.find(';', at);
            if (end == std::string_view::npos) end = text.size();
            std::string_view part = trim(text.substr(at, end - at));
            if (!part.empty()) statement(Words(splitWords(part), number));
            at = end + 1;
        }
    }

    void version(Words words) {
        std::string_view magic = words.take("'trevok-replay 1'");
        if (magic != kMagic) words.fail("not a replay script: 'trevok-replay 1' expected first");
        std::string_view word = words.take("a version number");
        int64_t version = 0;
        auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), version);
        // The version must match exactly, so older and newer numbers are both refused.
        if (error != std::errc() || end != word.data() + word.size() || version != kFormatVersion)
            words.fail("unsupported version '" + std::string(word) +
                       "': this build reads version " + std::to_string(kFormatVersion));
        words.end();
        versionSeen_ = true;
    }

    void add(Stamp at, EventKind kind, int32_t a = 0, int32_t b = 0, int32_t c = 0) {
        script_.events.push_back(Event{at, kind, a, b, c});
    }

    // A statement's first stamp may not come before an earlier statement's.
    Stamp ordered(Words& words, Stamp at) {
        // Equal stamps pass, so several statements may act on the same frame, and they keep their
        // written order through the stable sort. Only the first stamp of a statement is compared:
        // after "press q at frame 5", whose release falls on frame 6, another statement at frame 5
        // is still accepted.
        if (at < lastStamp_)
            words.fail(
                "frame " + std::to_string(at.frame) +
                (at.millis >= 0 ? " time " + std::to_string(at.millis) : "") +
                " comes before frame " + std::to_string(lastStamp_.frame) +
                (lastStamp_.millis >= 0 ? " time " + std::to_string(lastStamp_.millis) : "") +
                " of an earlier statement");
        lastStamp_ = at;
        return at;
    }

    // A port must be declared by a "joystick" statement earlier in the text: with one declaration,
    // 0 is accepted and 1 is refused.
    int32_t port(Words& words) {
        auto port = static_cast<int32_t>(words.number("a joystick port", 0, 15));
        if (port >= static_cast<int32_t>(script_.joystickTypes.size()))
            words.fail("joystick port " + std::to_string(port) + " is not declared (joystick " +
                       std::to_string(port) + " gamepad)");
        return port;
    }

    // Operands are read into locals in the order they are written, ahead of the call to add(),
    // because C++ does not fix the order in which a call's arguments are evaluated and each read
    // moves on to the next word.
    void statement(Words words) {
        const std::string_view name = words.take("a statement");
        if (name == "start-millisecs") {
            script_.startMillis =
                static_cast<uint32_t>(words.number("a millisecond count", 0, 0xFFFFFFFFll));
        } else if (name == "start-time") {
            std::string date(words.take("a date (YYYY-MM-DD)"));
            std::string time(words.take("a time (HH:MM:SS)"));
            auto parsed = parseStartTime(date + " " + time);
            if (!parsed)
                words.fail("'" + date + " " + time +
                           "' is not a date and time (YYYY-MM-DD HH:MM:SS)");
            script_.startTime = *parsed;
        } else if (name == "joystick") {
            auto port = static_cast<int32_t>(words.number("a joystick port", 0, 15));
            // Ports have to be declared as 0, 1, 2 and so on without gaps, because the type's
            // position in the vector is its port number.
            if (port != static_cast<int32_t>(script_.joystickTypes.size()))
                words.fail("joystick " + std::to_string(port) +
                           " declared out of order: next port is " +
                           std::to_string(script_.joystickTypes.size()));
            std::string_view type = words.take("a joystick type (gamepad or stick)");
            if (type != "gamepad" && type != "stick")
                words.fail("joystick type 'gamepad' or 'stick' expected, found '" +
                           std::string(type) + "'");
            // 1 stands for a gamepad and 2 for a stick; formatHeader() turns them back into these
            // words.
            script_.joystickTypes.push_back(type == "gamepad" ? 1 : 2);
        } else if (name == "key-down" || name == "key-up") {
            int32_t key = words.key();
            add(ordered(words, words.at()),
                name == "key-down" ? EventKind::KeyDown : EventKind::KeyUp, key);
        } else if (name == "press") {
            int32_t key = words.key();
            Stamp at = ordered(words, words.at());
            add(at, EventKind::KeyDown, key);
            // The release comes on the next frame, with no time given: "press space at frame 10"
            // becomes key 57 down at frame 10 and up at frame 11.
            add(Stamp{at.frame + 1, -1}, EventKind::KeyUp, key);
        } else if (name == "hold") {
            int32_t key = words.key();
            words.expect("from");
            Stamp from = ordered(words, words.stamp());
            words.expect("to");
            // The end is not passed through ordered(), so later statements may fall inside the
            // hold. "hold left from frame 10 to 200" puts key 203 down at frame 10 and up at 200,
            // and "press q at frame 50" may follow it.
            Stamp to = words.stamp(true);
            if (to <= from) words.fail("a hold must end after it starts");
            add(from, EventKind::KeyDown, key);
            add(to, EventKind::KeyUp, key);
        } else if (name == "mouse-move") {
            auto x = static_cast<int32_t>(words.number("an x position", -32768, 32767));
            auto y = static_cast<int32_t>(words.number("a y position", -32768, 32767));
            add(ordered(words, words.at()), EventKind::MouseMove, x, y);
        } else if (name == "mouse-down" || name == "mouse-up") {
            auto button = static_cast<int32_t>(words.number("a mouse button", 1, 3));
            add(ordered(words, words.at()),
                name == "mouse-down" ? EventKind::MouseDown : EventKind::MouseUp, button);
        } else if (name == "click") {
            auto button = static_cast<int32_t>(words.number("a mouse button", 1, 3));
            Stamp at = ordered(words, words.at());
            add(at, EventKind::MouseDown, button);
            // As with "press", the button goes up on the next frame: a click at frame 10 is
            // released at 11.
            add(Stamp{at.frame + 1, -1}, EventKind::MouseUp, button);
        } else if (name == "mouse-wheel") {
            auto delta = static_cast<int32_t>(words.number("a wheel delta", -1'000'000, 1'000'000));
            add(ordered(words, words.at()), EventKind::MouseWheel, delta);
        } else if (name == "joy-axis") {
            int32_t joystick = port(words);
            int32_t axis = words.axis();
            auto value = static_cast<int32_t>(words.number("an axis value", 0, 65535));
            add(ordered(words, words.at()), EventKind::JoyAxis, joystick, axis, value);
        } else if (name == "joy-down" || name == "joy-up") {
            int32_t joystick = port(words);
            auto button = static_cast<int32_t>(words.number("a joystick button", 1, 31));
            add(ordered(words, words.at()),
                name == "joy-down" ? EventKind::JoyDown : EventKind::JoyUp, joystick, button);
        } else if (name == "stop") {
            add(ordered(words, words.at()), EventKind::Stop);
        } else if (name == kMagic) {
            // The first version line went to version(), so one that arrives here is a repeat.
            words.fail("the version line may appear only once");
        } else {
            words.fail("unknown statement '" + std::string(name) + "'");
        }
        // One check for all branches; each has taken exactly the words it knows by now.
        words.end();
    }

    Script script_;
    bool versionSeen_ = false;
    // Frame 0 without a time, so a first statement at frame 0 is in order.
    Stamp lastStamp_{0, -1};
};

// Writes what Words::at() reads: "at frame 12 time 340", or "at frame 12" when the stamp carries
// no time.
std::string stampText(const Stamp& at) {
    std::string text = "at frame " + std::to_string(at.frame);
    if (at.millis >= 0) text += " time " + std::to_string(at.millis);
    return text;
}

}  // namespace

Script parseScript(std::string_view text) { return Parser().run(text); }

Script loadScript(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw ScriptError(0, "cannot read the replay script", path);
    // Opened as binary, so the parser may see carriage returns, which trim() removes.
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A zero byte is taken as the sign of a binary file, and refused here before the parser can
    // report a puzzling error on its first line.
    if (text.find('\0') != std::string::npos) throw ScriptError(0, "not a text file", path);
    try {
        return parseScript(text);
    } catch (const ScriptError& error) {
        throw ScriptError(error.line(), error.message(), path);
    }
}

// The time is written as UTC and parseStartTime() reads it as UTC, so the text does not depend on
// the machine's time zone.
std::string formatStartTime(std::time_t time) {
    std::tm civil{};
    gmtime_r(&time, &civil);
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", civil.tm_year + 1900,
                  civil.tm_mon + 1, civil.tm_mday, civil.tm_hour, civil.tm_min, civil.tm_sec);
    return buffer;
}

std::optional<std::time_t> parseStartTime(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char tail = 0;
    std::string copy(text);
    // The last %c is there to fail: a complete time gives 6 values, and anything after the seconds
    // makes it 7, so trailing text is refused.
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &year, &month, &day, &hour, &minute,
                    &second, &tail) != 6)
        return std::nullopt;
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    std::tm civil{};
    civil.tm_year = year - 1900;
    civil.tm_mon = month - 1;
    civil.tm_mday = day;
    civil.tm_hour = hour;
    civil.tm_min = minute;
    civil.tm_sec = second;
    // timegm() normalizes fields that are out of range instead of failing, hence the comparison
    // with the formatted result. It also refuses what the tests above let through: a negative hour
    // shifts the date, and a month written as "2" comes back as "02".
    std::time_t time = timegm(&civil);
    // A day past the month's end (31 April) comes back as another date.
    if (formatStartTime(time) != copy.substr(0, 19)) return std::nullopt;
    return time;
}

// The order matters to the parser: the version has to come first, and joysticks must be declared
// before events name their ports.
std::string formatHeader(const Script& script) {
    std::ostringstream out;
    out << kMagic << ' ' << kFormatVersion << '\n';
    // Left out when the script has none, so that reading the header back gives none again.
    if (script.commandLine) out << "command-line " << *script.commandLine << '\n';
    out << "start-millisecs " << script.startMillis << '\n';
    out << "start-time " << formatStartTime(script.startTime) << '\n';
    for (size_t port = 0; port < script.joystickTypes.size(); ++port)
        out << "joystick " << port << (script.joystickTypes[port] == 1 ? " gamepad" : " stick")
            << '\n';
    return out.str();
}

// One event becomes one line, with keys as numbers rather than names. Axis 1 of joystick 0 at
// 40000, on frame 12 at 340 ms, gives "joy-axis 0 y 40000 at frame 12 time 340".
std::string formatEvent(const Event& event) {
    const std::string a = std::to_string(event.a), b = std::to_string(event.b),
                      c = std::to_string(event.c);
    std::string head;
    switch (event.kind) {
        case EventKind::KeyDown: head = "key-down " + a; break;
        case EventKind::KeyUp: head = "key-up " + a; break;
        case EventKind::MouseMove: head = "mouse-move " + a + " " + b; break;
        case EventKind::MouseDown: head = "mouse-down " + a; break;
        case EventKind::MouseUp: head = "mouse-up " + a; break;
        case EventKind::MouseWheel: head = "mouse-wheel " + a; break;
        case EventKind::JoyAxis:
            // The clamp keeps the index inside the three axis names whatever number the event
            // carries.
            head = "joy-axis " + a + " " + std::string(kAxisNames[std::clamp(event.b, 0, 2)]) +
                   " " + c;
            break;
        case EventKind::JoyDown: head = "joy-down " + a + " " + b; break;
        case EventKind::JoyUp: head = "joy-up " + a + " " + b; break;
        case EventKind::Stop: head = "stop"; break;
    }
    return head + " " + stampText(event.at) + "\n";
}

// Events are written as they stand, so they need to be in stamp order for the parser to accept the
// text. A press or hold that was parsed comes out as separate key-down and key-up lines.
std::string formatScript(const Script& script) {
    std::string text = formatHeader(script);
    for (const Event& event : script.events) text += formatEvent(event);
    return text;
}

}  // namespace trevok::replay
