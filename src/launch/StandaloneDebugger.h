// The Debugger of the stand-alone executable: it shows a run's error text in
// an "Error!" message box and ignores everything else.
#pragma once

#include "runtime/SilentDebugger.h"

namespace trevok {

class StandaloneDebugger final : public SilentDebugger {
public:
    // Blocks until the user closes the box.
    void onError(const char* text) override;
};

}  // namespace trevok
