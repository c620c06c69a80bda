#include "runtime/Errors.h"

#include "runtime/ErrorLocation.h"
#include "runtime/Run.h"

namespace trevok {

// The report goes to the host the run installed; without a run (tools,
// tests of a single command) the error only unwinds.
void raise(const char* text) {
    if (text) {
        captureErrorLocation();
        if (RunHost* host = runHost()) host->reportError(text);
    }
    throw trEx{text};
}

void idleOrEnd() {
    RunHost* host = runHost();
    if (host && !host->idle()) raiseSilent();
}

bool debugChecksEnabled() {
    Run* run = Run::current();
    return run && run->debugChecks();
}

}  // namespace trevok
