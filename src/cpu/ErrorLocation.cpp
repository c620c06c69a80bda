#include "cpu/ErrorLocation.h"

#include "cpu/Executor.h"
#include "runtime/CodeNames.h"

#include <cstdint>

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

}  // namespace

void captureErrorLocation() {
    locationLines.clear();
    GuestTrace trace = currentGuestTrace();
    const CodeNames& names = CodeNames::instance();
    size_t caller = 0;
    if (trace.calledEntry) {
        std::string entry = names.entryName(trace.calledEntry);
        std::string line = "in " + (entry.empty() ? std::string("a runtime entry") : entry);
        if (!trace.callers.empty()) line += ", called from " + describeCall(trace.callers[caller++]);
        locationLines.push_back(line);
    } else if (trace.faultInBlock) {
        locationLines.push_back("in the block at " + names.describe(trace.faultAddress));
    } else if (trace.faultAddress) {
        locationLines.push_back("at " + names.describe(trace.faultAddress));
    }
    for (; caller < trace.callers.size(); ++caller)
        locationLines.push_back("called from " + describeCall(trace.callers[caller]));
}

const std::vector<std::string>& errorLocationLines() { return locationLines; }

std::string errorLocationText(size_t frames, const char* separator) {
    std::string text;
    for (size_t i = 0; i < locationLines.size() && i < frames; ++i) text += (i ? separator : "") + locationLines[i];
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
