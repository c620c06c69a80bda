// trevok-run's console debugger. The program runs on a thread of its own;
// this one serves the prompt whenever the program is suspended (Stop, a
// breakpoint, a finished step), reads the program's globals while it is held
// there, and lets it go on (requestResume) or ends it (requestEnd), through
// the Runtime interface as any development environment would.
//
// Breakpoints and stepping follow the debugger hooks of a program built with
// --debug: each statement hook names its file and line, and a match asks for
// a stop, which the hook's own pump carries out at once. A program without
// hooks still stops at Stop, shows where in its module it is, prints globals
// and continues or quits.
//
// Standard input that is not a terminal is read the same way, a command a
// line; when it ends, the program runs on to its end.
#pragma once

#include "Breakpoints.h"
#include "SourceStack.h"
#include "ValuePrinter.h"
#include "launch/ModuleFile.h"
#include "launch/ProgramState.h"
#include "platform/os/ConsoleInput.h"
#include "trevok/runtime.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace trevok::console {

class ConsoleDebugger final : public Debugger {
public:
    ConsoleDebugger(const replay::LoadedModule& module, std::vector<Breakpoint> breakpoints);

    // Runs the program to its end, serving the prompt at every stop.
    void run(const std::string& commandLine, bool debugChecks);
    // Whether the run ended on a runtime error.
    bool failed() const { return failed_; }

    // The Debugger's callbacks, on the program's thread.
    void onResumed() override;
    void onSuspended() override;
    void onStatement(int32_t file, int32_t line) override;
    void onEnterFunction(int32_t name, int32_t file, int32_t line) override;
    void onLeaveFunction() override;
    void onInfo(const char* text) override;
    void onError(const char* text) override;
    void onLog(const char* text) override;

private:
    enum class Stepping { None, Step, Next, Finish };
    enum class Cause { Stop, Breakpoint, Step, Finish };
    // What the prompt shows and works from, taken when the program stopped.
    struct StopReport {
        Cause cause = Cause::Stop;
        int breakpoint = 0;
        bool sourceKnown = false;  // the program has debugger hooks
        std::string place;  // "main.tb:12 in update_player", or "in Stop, called from loop+0x20"
        std::string file;   // of the statement stopped at (hooks only)
        std::vector<std::string> frames;  // innermost first
        size_t depth = 0;                 // calls in progress (hooks only)
    };
    enum class Next { Prompt, Resume, Quit };

    // Program's thread.
    StopReport describeStop();
    void updateWatching();
    // This thread.
    void serve();
    bool prompt(const StopReport& stop);
    Next execute(const std::string& line, const StopReport& stop);
    Next resumeWith(Stepping stepping, size_t depth);
    Next setBreakpoint(const std::string& argument, const StopReport& stop);
    Next deleteBreakpoint(const std::string& argument);
    void showStop(const StopReport& stop) const;
    void showBacktrace(const StopReport& stop) const;
    void listBreakpoints();
    void inputEnded();
    static void say(const std::string& line);

    uint32_t entry_;
    replay::ProgramState state_;
    ValuePrinter printer_;
    platform::ConsoleInput input_;
    bool failed_ = false;
    bool inputEnded_ = false;

    SourceStack stack_;  // the program's thread's own

    std::mutex mutex_;
    std::condition_variable changed_;
    Breakpoints breakpoints_;
    Stepping stepping_ = Stepping::None;
    size_t steppingDepth_ = 0;
    std::optional<Cause> cause_;  // why the stop asked for in onStatement was asked for
    int causeBreakpoint_ = 0;
    std::optional<StopReport> stop_;
    bool suspended_ = false;
    bool finished_ = false;
    // Breakpoints or a step to watch for: only then does a statement take the lock.
    std::atomic<bool> watching_{false};
};

}  // namespace trevok::console
