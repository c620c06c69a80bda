/*
 * Drives a recorded or replayed run from the runtime's callbacks. While recording, capture()
 * queues device changes and inputPoint() applies them and appends them to the file as script
 * lines; while replaying, inputPoint() applies the script events that have come due.
 * framePresented() advances the frame count which, together with the virtual clock, stamps the
 * input points. replaying() and recording() install the session and its clock for the whole
 * process, and the destructor takes both down again.
 */
#include "replay/ReplayDirector.h"

#include "audio/AudioSystem.h"
#include "graphics/GraphicsDevice.h"
#include "host/RuntimeHost.h"
#include "input/InputSystem.h"
#include "platform/image/ImageFile.h"
#include "platform/os/SharedLibrary.h"
#include "runtime/Run.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace trevok::replay {

namespace {

// Stop is no input, so it gives an empty result, which deliverScripted() takes as the order to end
// the run.
std::optional<InputChange> inputChangeOf(const Event& event) {
    using Kind = InputChange::Kind;
    switch (event.kind) {
        case EventKind::KeyDown: return InputChange{Kind::KeyDown, event.a};
        case EventKind::KeyUp: return InputChange{Kind::KeyUp, event.a};
        case EventKind::MouseMove: return InputChange{Kind::MouseMove, event.a, event.b};
        case EventKind::MouseDown: return InputChange{Kind::MouseDown, event.a};
        case EventKind::MouseUp: return InputChange{Kind::MouseUp, event.a};
        case EventKind::MouseWheel: return InputChange{Kind::MouseWheel, event.a};
        case EventKind::JoyAxis: return InputChange{Kind::JoyAxis, event.a, event.b, event.c};
        case EventKind::JoyDown: return InputChange{Kind::JoyDown, event.a, event.b};
        case EventKind::JoyUp: return InputChange{Kind::JoyUp, event.a, event.b};
        case EventKind::Stop: return std::nullopt;
    }
    return std::nullopt;
}

// A relative motion is stored as the position it led to, which is what the
// program saw.
Event eventOf(const InputChange& change, const Stamp& at, InputSystem* input) {
    using Kind = InputChange::Kind;
    switch (change.kind) {
        case Kind::KeyDown: return {at, EventKind::KeyDown, change.a};
        case Kind::KeyUp: return {at, EventKind::KeyUp, change.a};
        case Kind::MouseMove: return {at, EventKind::MouseMove, change.a, change.b};
        case Kind::MouseMotion: {
            // The position is read from the mouse after the motion was applied, so
            // deliverCaptured() must call apply() before this. Without a mouse the event says 0,
            // 0.
            Mouse* mouse = input ? input->mouse() : nullptr;
            return {at, EventKind::MouseMove,
                    mouse ? static_cast<int32_t>(mouse->storedAxis(0)) : 0,
                    mouse ? static_cast<int32_t>(mouse->storedAxis(1)) : 0};
        }
        case Kind::MouseDown: return {at, EventKind::MouseDown, change.a};
        case Kind::MouseUp: return {at, EventKind::MouseUp, change.a};
        case Kind::MouseWheel: return {at, EventKind::MouseWheel, change.a};
        case Kind::JoyAxis: return {at, EventKind::JoyAxis, change.a, change.b, change.c};
        case Kind::JoyDown: return {at, EventKind::JoyDown, change.a, change.b};
        case Kind::JoyUp: return {at, EventKind::JoyUp, change.a, change.b};
    }
    return {at, EventKind::Stop};
}

// FNV-1a over 64-bit words: fast enough to hash every frame of a long replay.
class Hasher {
public:
    void add(uint64_t word) {
        state_ ^= word;
        state_ *= 0x100000001B3ull;
    }
    // Whole 8-byte words go in first, then one last word with the remaining 0 to 7 bytes and their
    // count in the top byte. For 13 bytes that is one full word, then 5 bytes marked with 5. The
    // count keeps one trailing zero byte distinct from none.
    void addBytes(const uint8_t* bytes, size_t size) {
        size_t at = 0;
        for (; at + 8 <= size; at += 8) {
            uint64_t word;
            std::memcpy(&word, bytes + at, 8);
            add(word);
        }
        uint64_t tail = 0;
        std::memcpy(&tail, bytes + at, size - at);
        add(tail ^ (uint64_t{size - at} << 56));
    }
    uint64_t value() const { return state_; }

private:
    uint64_t state_ = 0xCBF29CE484222325ull;
};

}  // namespace

uint64_t frontBufferHash(GraphicsDevice& device) {
    Surface& surface = device.frontBuffer().surface();
    const PixelFormat& format = surface.format();
    Hasher hasher;
    // Size and format go in ahead of the pixels, so the same bytes laid out as 2x3 and as 3x2 feed
    // the hash different words.
    hasher.add((uint64_t{static_cast<uint32_t>(surface.width())} << 32) |
               static_cast<uint32_t>(surface.height()));
    hasher.add((uint64_t{static_cast<uint32_t>(format.depth)} << 32) |
               format.mask[PixelFormat::kRed]);
    // Rows are found by pitch but hashed by width: 3 pixels of 2 bytes give 6 bytes even if the
    // pitch is 8, so padding never reaches the hash.
    const size_t rowBytes = static_cast<size_t>(surface.width()) * format.bytesPerPixel;
    for (int32_t row = 0; row < surface.height(); ++row)
        hasher.addBytes(surface.bits() + static_cast<size_t>(row) * surface.pitch(), rowBytes);
    return hasher.value();
}

std::string hashText(uint64_t hash) {
    // 16 hexadecimal digits, padded with zeros on the left, and the terminator.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// The clock is built from `script_`, not from `script`, which has been moved from by then. This
// relies on `script_` being declared before `clock_` in the class.
ReplayDirector::ReplayDirector(Script script, FrameOptions options, bool recording)
    : script_(std::move(script)),
      options_(std::move(options)),
      recording_(recording),
      clock_(script_.startMillis, script_.startTime, recording) {}

std::unique_ptr<ReplayDirector> ReplayDirector::replaying(Script script, FrameOptions options) {
    std::unique_ptr<ReplayDirector> session(
        new ReplayDirector(std::move(script), std::move(options), false));
    // On failure the session is destroyed with `installed_` still false, so its destructor leaves
    // the clock and director of the running session alone.
    if (!install(session.get())) return nullptr;
    session->installed_ = true;
    platform::setClock(&session->clock_);
    return session;
}

std::unique_ptr<ReplayDirector> ReplayDirector::recording(const std::string& path, Script facts,
                                                          FrameOptions options,
                                                          std::string* failure) {
    // The file takes its events from the live run; the given facts supply only what goes into the
    // header.
    facts.events.clear();
    std::unique_ptr<ReplayDirector> session(
        new ReplayDirector(std::move(facts), std::move(options), true));
    session->file_.open(path, std::ios::binary | std::ios::trunc);
    if (!session->file_) {
        if (failure) *failure = path + ": cannot write the recording";
        return nullptr;
    }
    if (!install(session.get())) {
        if (failure) *failure = "another recording or replay is in progress";
        return nullptr;
    }
    session->installed_ = true;
    platform::setClock(&session->clock_);
    return session;
}

std::unique_ptr<ReplayDirector> startRecording(const std::string& path,
                                               const std::string& commandLine, std::string* failure,
                                               FrameOptions options) {
    Script facts;
    // The program sees its command line without blanks at either end.
    const size_t first = commandLine.find_first_not_of(' ');
    // Cuts from the first to the last non-blank: "  a b " has them at 2 and 4, so 3 characters, "a
    // b", remain. A line of blanks only becomes an empty command line, which is still written to
    // the header.
    facts.commandLine =
        first == std::string::npos
            ? std::string()
            : commandLine.substr(first, commandLine.find_last_not_of(' ') - first + 1);
    facts.startTime = std::time(nullptr);
    return ReplayDirector::recording(path, std::move(facts), std::move(options), failure);
}

ReplayDirector::~ReplayDirector() {
    if (recording_ && file_.is_open()) {
        write({});  // at least the header, even for a run that never reached an input point
        file_.close();
    }
    if (installed_) {
        // The clock is a member of this object, so the platform must let go of it before the
        // members are destroyed.
        platform::setClock(nullptr);
        uninstall(this);
    }
}

InputFeed ReplayDirector::inputFeed() const {
    return recording_ ? InputFeed::Captured : InputFeed::Scripted;
}

// Kept in the script because formatHeader() writes the types from there; they have to arrive
// before the first write() to appear in the file.
void ReplayDirector::joysticksFound(const std::vector<int32_t>& types) {
    script_.joystickTypes = types;
}

// Nothing reaches the program here: the change waits until inputPoint() gives it a stamp.
void ReplayDirector::capture(const InputChange& change) { captured_.push_back(change); }

// The header goes out with the first write rather than when the file is opened, which leaves time
// for joysticksFound(). Flushing after each write hands the lines to the system, so they do not
// wait in the stream's buffer if the process dies.
void ReplayDirector::write(const std::string& text) {
    if (!headerWritten_) {
        file_ << formatHeader(script_);
        headerWritten_ = true;
    }
    file_ << text;
    file_.flush();
}

void ReplayDirector::say(const std::string& line) {
    if (output_) {
        output_(line);
    } else {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
}

void ReplayDirector::inputPoint(RuntimeHost& host) {
    const Stamp now{frames_.load(), clock_.elapsedMillis()};
    // Repeated calls at the same frame and millisecond do nothing, so a change captured between
    // them waits for the next stamp. `lastPoint_` starts at -1, -1, so the first call, at frame 0,
    // always goes through.
    if (now == lastPoint_) return;
    lastPoint_ = now;
    if (AudioSystem* audio = runPart<AudioSystem>()) audio->renderToClock();
    if (recording_) {
        deliverCaptured(host.input(), now);
    } else {
        deliverScripted(host.input(), now);
    }
    // A negative `stopFrame` means no limit. The end is requested after the input was delivered,
    // so changes due at this point are still applied.
    const bool atStopFrame = options_.stopFrame >= 0 && now.frame >= options_.stopFrame;
    if (stopByScript_ || atStopFrame || stopRequested_.load()) host.requestEnd();
}

void ReplayDirector::deliverCaptured(InputSystem* input, const Stamp& at) {
    std::string lines;
    for (const InputChange& change : captured_) {
        // Each change is applied and formatted before the next one, so a relative motion is
        // recorded with its own position and not with that of the last motion in the batch.
        if (input) input->apply(change);
        lines += formatEvent(eventOf(change, at, input));
    }
    captured_.clear();
    // The first input point writes even without input, to get the header out; later points without
    // input leave the file alone.
    if (!lines.empty() || !headerWritten_) write(lines);
}

void ReplayDirector::deliverScripted(InputSystem* input, const Stamp& at) {
    const std::vector<Event>& events = script_.events;
    // `nextEvent_` only moves forward, so an event is applied once. This needs the events sorted
    // by stamp, as the parser leaves them: a late event placed first would hold back those behind
    // it.
    for (; nextEvent_ < events.size() && events[nextEvent_].at <= at; ++nextEvent_) {
        if (auto change = inputChangeOf(events[nextEvent_])) {
            if (input) input->apply(*change);
        } else {
            // The loop goes on after a stop, so other events due at the same point are still
            // applied.
            stopByScript_ = true;
        }
    }
}

bool ReplayDirector::wantsHash(int64_t frame) const {
    return options_.hashEveryFrame || options_.hashFrames.contains(frame);
}

void ReplayDirector::framePresented(GraphicsDevice& device) {
    // Frames count from 1: the first one presented finds 0 and stores 1. The new count is stored
    // before anything else, so the listener and later input points see it.
    const int64_t frame = frames_.load() + 1;
    frames_.store(frame);
    if (wantsHash(frame)) {
        const uint64_t hash = frontBufferHash(device);
        hashes_.push_back({frame, hash});
        say("frame " + std::to_string(frame) + " " + hashText(hash));
    }
    if (options_.saveFrames.contains(frame)) saveFrame(device, frame);
    // Told last, so when frameDone() runs, the frame's hash is already in `hashes_` and its
    // picture has been dealt with.
    if (listener_) listener_->frameDone(frame);
}

void ReplayDirector::saveFrame(GraphicsDevice& device, int64_t frame) {
    Surface& surface = device.frontBuffer().surface();
    const PixelFormat& format = surface.format();
    // The copy is packed without padding, so it is indexed by width while the surface is walked by
    // pitch. With a width of 640, column 5 of row 2 goes to index 1285.
    std::vector<uint32_t> pixels(static_cast<size_t>(surface.width()) * surface.height());
    for (int32_t row = 0; row < surface.height(); ++row) {
        const uint8_t* from = surface.bits() + static_cast<size_t>(row) * surface.pitch();
        for (int32_t col = 0; col < surface.width(); ++col, from += format.bytesPerPixel)
            pixels[static_cast<size_t>(row) * surface.width() + col] =
                format.read(format, from) & 0xFFFFFF;
    }
    const std::filesystem::path path =
        std::filesystem::path(options_.saveDirectory) / ("frame-" + std::to_string(frame) + ".png");
    // Taking the error code keeps a failed creation from throwing a filesystem error.
    std::error_code ignored;
    std::filesystem::create_directories(options_.saveDirectory, ignored);
    try {
        if (platform::savePngFile(path.string(), surface.width(), surface.height(), pixels)) {
            say("saved " + path.string());
        } else {
            problems_.push_back(path.string() + ": cannot write the frame");
        }
    } catch (const platform::LibraryUnavailable& missing) {
        // A frame that cannot be saved is noted for the driver and does not end the run.
        problems_.push_back(path.string() + ": " + missing.text);
    }
}

void ReplayDirector::programEnded() {
    // The stop is stamped one millisecond past the end: a run that ended at 5000 ms gets time
    // 5001, so a faithful replay ends by itself before the stop comes due.
    if (recording_) {
        // A replay that strays from the recording still ends where it did.
        write(
            formatEvent(Event{Stamp{frames_.load(), clock_.elapsedMillis() + 1}, EventKind::Stop}));
    }
    if (listener_) listener_->programEnded(frames_.load());
}

}  // namespace trevok::replay
