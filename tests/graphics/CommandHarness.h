// Calls graphics commands the way compiled code does: through the registry,
// with 32-bit argument words, inside a run frame.
#pragma once

#include "support/CallCommand.h"
#include "support/Recorder.h"

#include <string>
#include <vector>

namespace trevok::testing {

inline std::string lastEvent(const std::vector<std::string>& events) {
    return events.empty() ? std::string() : events.back();
}

}  // namespace trevok::testing
