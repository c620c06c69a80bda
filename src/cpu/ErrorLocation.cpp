#include "cpu/ErrorLocation.h"

#include "cpu/Executor.h"
#include "cpu/GuestArena.h"
#include "cpu/NativeProgram.h"
#include "runtime/CodeNames.h"
#include "runtime/Run.h"
#include "runtime/SourceTrace.h"

#include <cstdint>
#include <cstring>
#include <optional>

namespace trevok {

namespace {

thread_local std::vector<std::string> locationLines;
thread_local std::string locationText;

// A return address names the call before it: the module SDK's compiler
// calls functions and commands directly (E8 and four bytes), so the call
// begins five bytes earlier.
std::string describeCall(uint32_t returnAddress) {
    return CodeNames::instance().describe(returnAddress >= 5 ? returnAddress - 5 : returnAddress);
}

// A text the program handed a debugger hook, read with every byte checked.
std::string guestText(uint32_t address) {
    const char* text = address ? guestTextOrNull(address) : nullptr;
    return text ? std::string(text, strnlen(text, 200)) : "?";
}

// "draw_player at main.tb:12"
std::string describeSourceFrame(const SourceTrace::Frame& frame) {
    std::string name = frame.name ? guestText(frame.name) : "?";
    if (!frame.file) return name;
    return name + " at " + guestText(frame.file) + ":" + std::to_string(frame.line);
}

// The places of an emulated program, in its module's names.
CodePlaces guestPlaces(const GuestTrace& trace) {
    const CodeNames& names = CodeNames::instance();
    CodePlaces places;
    places.fromEntry = trace.calledEntry != 0;
    if (places.fromEntry) places.entry = names.entryName(trace.calledEntry);
    if (trace.faultAddress) places.fault = names.describe(trace.faultAddress);
    places.faultInBlock = trace.faultInBlock;
    for (uint32_t caller : trace.callers) places.callers.push_back(describeCall(caller));
    return places;
}

std::string entryText(const CodePlaces& places) {
    return places.entry.empty() ? std::string("a runtime entry") : places.entry;
}

// A debug build's own account: the BASIC file and line of every function
// that led to the error, innermost first.
void describeSourceTrace(const CodePlaces& places, const SourceTrace& source) {
    const auto& frames = source.frames();
    std::string first = describeSourceFrame(frames.back());
    if (places.fromEntry) {
        first = "in " + entryText(places) + ", called from " + first;
    } else {
        first = "in " + first;
    }
    if (source.framesNotKept())
        locationLines.push_back("in a call " + std::to_string(source.framesNotKept()) +
                                " levels deeper than shown");
    locationLines.push_back(first);
    for (size_t i = frames.size() - 1; i-- > 0;)
        locationLines.push_back("called from " + describeSourceFrame(frames[i]));
}

}  // namespace

void captureErrorLocation() {
    locationLines.clear();
    std::optional<CodePlaces> native = currentNativePlaces();
    const CodePlaces places = native ? std::move(*native) : guestPlaces(currentGuestTrace());
    if (const SourceTrace* source = runPart<SourceTrace>(); source && !source->frames().empty()) {
        describeSourceTrace(places, *source);
        return;
    }
    size_t caller = 0;
    if (places.fromEntry) {
        std::string line = "in " + entryText(places);
        if (!places.callers.empty()) line += ", called from " + places.callers[caller++];
        locationLines.push_back(line);
    } else if (!places.fault.empty()) {
        locationLines.push_back((places.faultInBlock ? "in the block at " : "at ") + places.fault);
    }
    for (; caller < places.callers.size(); ++caller)
        locationLines.push_back("called from " + places.callers[caller]);
}

const std::vector<std::string>& errorLocationLines() { return locationLines; }

std::string errorLocationText(size_t frames, const char* separator) {
    std::string text;
    for (size_t i = 0; i < locationLines.size() && i < frames; ++i)
        text += (i ? separator : "") + locationLines[i];
    return text;
}

}  // namespace trevok

// The last location as lines ("in DrawImage, called from draw+0x25\ncalled
// from __MAIN+0x12"), null when the last error did not come from compiled
// code. Valid until the next error on the same thread.
extern "C" __attribute__((visibility("default"))) const char* runtimeErrorLocation() {
    trevok::locationText = trevok::errorLocationText(SIZE_MAX, "\n");
    return trevok::locationText.empty() ? nullptr : trevok::locationText.c_str();
}
