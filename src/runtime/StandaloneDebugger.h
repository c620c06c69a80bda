// The Debugger of the stand-alone executable: it shows a run's error text in
// an "Error!" message box and ignores everything else.
#pragma once

#include "trevok/runtime.h"

namespace trevok {

class StandaloneDebugger final : public Debugger {
public:
    void onResumed() override {}
    void onSuspended() override {}
    void onStatement(int32_t, int32_t) override {}
    void onEnterFunction(int32_t, int32_t, int32_t) override {}
    void onLeaveFunction() override {}
    void onInfo(const char*) override {}
    // Blocks until the user closes the box.
    void onError(const char* text) override;
    void onLog(const char*) override {}
};

}  // namespace trevok
