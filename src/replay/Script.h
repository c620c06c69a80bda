// A replay script: the facts a run starts from (command line, clock, date,
// joysticks) and the input the program sees, each change stamped with the
// frame (and, for recorded input, the program time) at which it arrives.
// The text form is described in docs/replay-format.md.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace trevok::replay {

constexpr int32_t kFormatVersion = 1;

// Where in a run an input change arrives: after `frame` presented frames and
// at or after `millis` of program time (-1: at the frame's first input point).
struct Stamp {
    int64_t frame = 0;
    int64_t millis = -1;
    // clang-tidy 14 takes the defaulted comparison's zero for a null pointer.
    auto operator<=>(const Stamp&) const = default;  // NOLINT(modernize-use-nullptr)
};

enum class EventKind {
    KeyDown,     // a: key number
    KeyUp,       // a: key number
    MouseMove,   // a, b: position in graphics coordinates
    MouseDown,   // a: button 1..3
    MouseUp,     // a: button
    MouseWheel,  // a: wheel delta (120 per notch)
    JoyAxis,     // a: port, b: axis 0..2, c: raw value 0..65535
    JoyDown,     // a: port, b: button 1..31
    JoyUp,       // a: port, b: button
    Stop,        // the run ends here if it has not ended yet
};

struct Event {
    Stamp at;
    EventKind kind = EventKind::KeyDown;
    int32_t a = 0, b = 0, c = 0;
    bool operator==(const Event&) const = default;
};

struct Script {
    std::optional<std::string> commandLine;  // none: the driver's own
    uint32_t startMillis = 1'000'000;        // MilliSecs when the program starts
    std::time_t startTime = 946'728'000;     // 2000-01-01 12:00:00 UTC, what CurrentDate reads
    std::vector<int32_t> joystickTypes;      // one per port: 1 gamepad, 2 other
    std::vector<Event> events;               // in stamp order
};

// A malformed script. what() names the line ("line 3: ..."), or the file and
// the line ("moves.txt:3: ...") when it came from a file.
class ScriptError : public std::runtime_error {
public:
    ScriptError(int32_t line, const std::string& message, const std::string& file = {});
    int32_t line() const { return line_; }
    const std::string& message() const { return message_; }

private:
    int32_t line_;
    std::string message_;
};

Script parseScript(std::string_view text);
// Reads and parses a file; an unreadable file is a ScriptError on line 0.
Script loadScript(const std::string& path);

// The text form: the header lines, and one line per event.
std::string formatHeader(const Script& script);
std::string formatEvent(const Event& event);
std::string formatScript(const Script& script);

// "2000-01-01 12:00:00" (UTC) and back; nullopt for a malformed text.
std::string formatStartTime(std::time_t time);
std::optional<std::time_t> parseStartTime(std::string_view text);

}  // namespace trevok::replay
