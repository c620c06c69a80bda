// A Debugger that ignores every callback; debuggers that hear only a few of
// them derive from it and override those.
#pragma once

#include "trevok/runtime.h"

namespace trevok {

class SilentDebugger : public Debugger {
public:
    void onResumed() override {}
    void onSuspended() override {}
    void onStatement(int32_t, int32_t) override {}
    void onEnterFunction(int32_t, int32_t, int32_t) override {}
    void onLeaveFunction() override {}
    void onInfo(const char*) override {}
    void onError(const char*) override {}
    void onLog(const char*) override {}

protected:
    ~SilentDebugger() = default;
};

}  // namespace trevok
