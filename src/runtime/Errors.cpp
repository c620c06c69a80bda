#include "runtime/Errors.h"

#include "platform/window/Window.h"
#include "runtime/ErrorCapture.h"
#include "runtime/Run.h"

#include <atomic>

namespace trevok {

namespace {
std::atomic<ErrorCapture> errorCapture{nullptr};
}  // namespace

void setErrorCapture(ErrorCapture capture) { errorCapture.store(capture); }

// The report goes to the host the run installed; without a run (tools,
// tests of a single command) the error only unwinds.
void raise(const char* text) {
    if (text) {
        if (ErrorCapture capture = errorCapture.load()) capture();
        if (RunHost* host = runHost()) host->reportError(text);
    }
    throw trEx{text};
}

void idleOrEnd() {
    RunHost* host = runHost();
    if (host && !host->idle()) raiseSilent();
}

// The private message by which a request to end (from any thread) wakes
// the pump.
constexpr int32_t kEndMessage = 1027;

void endIfRequested() {
    RunHost* host = runHost();
    if (host && host->window().closeOrMessagePending(kEndMessage)) idleOrEnd();
}

bool debugChecksEnabled() {
    Run* run = Run::current();
    return run && run->debugChecks();
}

}  // namespace trevok
