#include "runtime/Errors.h"

#include "host/RuntimeHost.h"
#include "runtime/RunState.h"

namespace trevok {

void raise(const char* text) {
    if (text) {
        if (RuntimeHost* host = RuntimeHost::active()) host->reportError(text);
    }
    throw trEx{text};
}

void idleOrEnd() {
    RuntimeHost* host = RuntimeHost::active();
    if (host && !host->idle()) raiseSilent();
}

bool debugChecksEnabled() { return runState().debugChecks; }

}  // namespace trevok
