// Calls graphics commands the way compiled code does: through the registry,
// with 32-bit argument words, inside a launched program.
#pragma once

#include "graphics/GraphicsState.h"
#include "support/CallCommand.h"
#include "support/Recorder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace trevok::testing {

inline std::string lastEvent(const std::vector<std::string>& events) {
    return events.empty() ? std::string() : events.back();
}

// The colour (0xRRGGBB) the window shows at x, y; 0 while it shows nothing.
inline uint32_t shownAt(int32_t x, int32_t y) {
    std::vector<uint32_t> shown;
    int32_t w = 0, h = 0;
    graphicsState().device->readBackWindow(shown, w, h);
    return shown.empty() ? 0u : shown[static_cast<size_t>(y * w + x)] & 0xFFFFFF;
}

}  // namespace trevok::testing
