#include "launch/ProgramLaunch.h"

#include "host/RuntimeHost.h"
#include "host/Timer.h"
#include "runtime/CommandLine.h"
#include "runtime/Errors.h"
#include "runtime/Run.h"
#include "runtime/RunDirector.h"
#include "trevok/runtime.h"

#include <cfenv>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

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
        fedisableexcept(FE_ALL_EXCEPT);
        std::feclearexcept(FE_ALL_EXCEPT);
    }
    ~FloatingPointMode() { std::fesetenv(&saved_); }
    FloatingPointMode(const FloatingPointMode&) = delete;
    FloatingPointMode& operator=(const FloatingPointMode&) = delete;

private:
    std::fenv_t saved_{};
};

// Creates the command modules in their order, stopping at the first failure,
// and closes the created ones last first however the run ends.
class CreatedModules {
public:
    explicit CreatedModules(std::span<const CommandModule> modules)
        : modules_(modules), created_(createModules(modules)) {}
    ~CreatedModules() { closeModules(modules_.first(created_)); }
    CreatedModules(const CreatedModules&) = delete;
    CreatedModules& operator=(const CreatedModules&) = delete;

    // The module that failed to be created, or null.
    const CommandModule* failed() const {
        return created_ < modules_.size() ? &modules_[created_] : nullptr;
    }

private:
    std::span<const CommandModule> modules_;
    size_t created_;
};

// Whatever a command throws ends the program as a runtime error, so nothing
// but the runtime's own unwinding reaches the launch: a failed allocation
// is "Out of memory", any other exception is named in the text.
void reportUnexpected(RuntimeHost& host) {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        host.reportError("Out of memory");
    } catch (const std::exception& error) {
        const std::string text = std::string("Unexpected error: ") + error.what();
        host.reportError(text.c_str());
    } catch (...) {
        host.reportError("Unexpected error");
    }
}

void runEntry(RuntimeHost& host, const RunRequest& request) {
    try {
        if (!host.idle()) raiseSilent();
        request.entry();
        host.reportEnd("Program has ended");
    } catch (const trEx&) {
        // Already reported, or a silent end.
    } catch (...) {
        reportUnexpected(host);
    }
}

void runModulesAndEntry(RuntimeHost& host, const RunRequest& request) {
    try {
        CreatedModules modules(request.modules);
        if (const CommandModule* failed = modules.failed()) {
            host.reportEnd((std::string("Startup Error: ") + failed->failureText()).c_str());
            return;
        }
        runEntry(host, request);
        // The program's state is still whole here, before its modules close.
        if (RunDirector* director = RunDirector::current()) director->programEnded();
    } catch (const trEx&) {
        // A module's close or the director ended the run; the modules have
        // freed what was left.
    } catch (...) {
        reportUnexpected(host);
    }
}

// Without a window there is no host to report through; the debugger hears it
// as a start-up failure and the text also goes to stderr.
void reportNoWindow(Debugger* debugger, const std::string& reason) {
    std::string text = "Startup Error: cannot open the application window (" + reason + ")";
    std::fprintf(stderr, "%s\n", text.c_str());
    if (debugger) debugger->onInfo(text.c_str());
}
}  // namespace

void launchProgram(const RunRequest& request) {
    FloatingPointMode floatingPoint;
    auto run = Run::begin(Run::Settings{request.debugChecks});
    if (!run) return;  // another program is running
    std::string failure;
    auto host = RuntimeHost::create(*run, trimBlanks(request.commandLine), request.debugger,
                                    request.windowFlags, &failure);
    if (!host) {
        reportNoWindow(request.debugger, failure);
        return;
    }
    RuntimeHost& runHost = *host;
    run->attachHost(std::move(host));
    if (request.windowOpened) request.windowOpened();
    run->emplace<TimerSet>(run->periodic());
    runModulesAndEntry(runHost, request);
}

}  // namespace trevok
