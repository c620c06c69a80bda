#include "runtime/RunFrame.h"

#include "host/RuntimeHost.h"
#include "runtime/CommandLine.h"
#include "runtime/Errors.h"
#include "runtime/RunState.h"

#include <cfenv>

namespace trevok {

namespace {
// Host-side float arithmetic runs with every exception masked and rounding
// to nearest for the whole run; the guest FPU gets its own control word from
// the executor. Restored on every way out.
class FloatingPointMode {
public:
    FloatingPointMode() {
        std::fegetenv(&saved_);
        std::fesetround(FE_TONEAREST);
        std::feclearexcept(FE_ALL_EXCEPT);
    }
    ~FloatingPointMode() { std::fesetenv(&saved_); }
    FloatingPointMode(const FloatingPointMode&) = delete;
    FloatingPointMode& operator=(const FloatingPointMode&) = delete;

private:
    std::fenv_t saved_{};
};

void runModulesAndEntry(RuntimeHost& host, const RunRequest& request) {
    size_t created = createModules(request.modules);
    if (created < request.modules.size()) {
        std::string text = std::string("Startup Error: ") + request.modules[created].failureText;
        host.reportEnd(text.c_str());
        closeModules(request.modules.first(created));
        return;
    }
    try {
        if (!host.idle()) raiseSilent();
        request.entry();
        host.reportEnd("Program has ended");
    } catch (const trEx&) {
        // Already reported (or a silent end); the modules free what is left.
    }
    closeModules(request.modules);
}
}  // namespace

void runFrame(const RunRequest& request) {
    FloatingPointMode floatingPoint;
    auto host = RuntimeHost::create(trimBlanks(request.commandLine), request.debugger,
                                    request.windowFlags);
    if (!host) return;
    RunState& state = runState();
    state.currentHost = host.get();
    state.debugChecks = request.debugChecks;
    runModulesAndEntry(*host, request);
    state.currentHost = nullptr;
    host.reset();
}

}  // namespace trevok
