/*
 * Runs a compiled program on a second thread and lets a console stop, inspect and step it. The
 * program's thread enters through the on... callbacks, keeps stack_ current at each hook and, once
 * suspended, leaves a finished StopReport in stop_. On the other thread serve waits for that
 * report, shows it and executes commands until one resumes or ends the program. mutex_ guards what
 * both threads touch while the program runs, such as stop_, suspended_, finished_, breakpoints_
 * and stepping_. A command stores its stepping state before it asks for the resume, so the next
 * statement already sees it.
 */
#include "ConsoleDebugger.h"

#include "cpu/Executor.h"
#include "cpu/NativeProgram.h"
#include "runtime/CodeNames.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <exception>
#include <thread>

namespace trevok::console {

namespace {

const char kNeedsHooks[] =
    "Breakpoints and stepping need a program compiled with debugger hooks (trevok-basic --debug); "
    "this one has none.";

const char kHelp[] =
    "Commands (short forms in brackets):\n"
    "  continue [c]         let the program go on\n"
    "  step [s]             run to the next statement, into calls\n"
    "  next [n]             run to the next statement of this function, over calls\n"
    "  finish [fin]         run until this function returns to its caller\n"
    "  backtrace [bt]       the calls the program is in, innermost first\n"
    "  print [p] NAME       a global: NAME or NAME% integer, NAME# float, NAME$ text;\n"
    "                       an object shows its type and fields\n"
    "  print NAME(I, J)     an element of a global array (indexes: numbers or integer globals)\n"
    "  print each TYPE      every live object of a type\n"
    "  break [b] FILE:LINE  stop at a line (LINE alone: in the current file); 'break' lists them\n"
    "  delete [d] [N]       remove breakpoint N, or all of them\n"
    "  quit [q]             end the program (its files are flushed and closed)\n"
    "  help [h]             this list\n"
    "Breakpoints and stepping need a program built with trevok-basic --debug.";

std::string lowered(std::string text) {
    // The cast matters: tolower is undefined for a negative char, which a byte above 0x7f can be.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    // Blank text ends here, so the search for the last character below always finds one.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "update_player at main.tb:12"
std::string frameText(const SourceFrame& frame) {
    return *frame.function + " at " + *frame.file + ":" + std::to_string(frame.line);
}

// A return address names the call before it (five bytes: E8 and a field),
// as the module SDK's compiler calls.
std::string callSite(uint32_t returnAddress) {
    // The test keeps the unsigned subtraction from wrapping: 0x1005 is described as 0x1000, while
    // 3 is left as it is.
    return CodeNames::instance().describe(returnAddress >= 5 ? returnAddress - 5 : returnAddress);
}

}  // namespace

// state_ has to stay declared before printer_ in the class, because the printer's constructor
// reads the symbols out of it.
ConsoleDebugger::ConsoleDebugger(const replay::LoadedModule& module,
                                 std::vector<Breakpoint> breakpoints)
    : entry_(module.entry), state_(module.symbols), printer_(state_) {
    for (Breakpoint& breakpoint : breakpoints) breakpoints_.add(std::move(breakpoint));
    updateWatching();
}

// Both threads print through here, the program's by onLog and the prompt's for everything else.
// The flush makes a line appear at once even when stdout is a pipe.
void ConsoleDebugger::say(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// ---- the program's thread ---------------------------------------------------

void ConsoleDebugger::updateWatching() {
    // To be called after every change to breakpoints_ or stepping_, with mutex_ held once the
    // program runs. Without it onStatement would go on taking its early return and miss the new
    // breakpoint or step.
    watching_ = !breakpoints_.empty() || stepping_ != Stepping::None;
}

void ConsoleDebugger::onStatement(int32_t file, int32_t line) {
    // The stack is updated before the early return below, so that a Stop or a breakpoint set much
    // later still finds the right frames.
    stack_.statement(static_cast<uint32_t>(file), line);
    // Relaxed order is enough, as the flag only says whether to look closer; breakpoints_ and
    // stepping_ themselves are read under the lock.
    if (!watching_.load(std::memory_order_relaxed)) return;
    {
        std::lock_guard lock(mutex_);
        const size_t depth = stack_.depth();
        const Breakpoint* hit = breakpoints_.hit(*stack_.statementFile(), line, stack_.mainFile());
        // Step takes any statement. For a next given at depth 3, statements at depth 4 pass and
        // one at depth 3 stops, as does one at depth 2 if the function has returned. A finish
        // given at depth 3 waits for depth 2 or less.
        const bool stepped = stepping_ == Stepping::Step ||
                             (stepping_ == Stepping::Next && depth <= steppingDepth_) ||
                             (stepping_ == Stepping::Finish && depth < steppingDepth_);
        if (!hit && !stepped) return;
        // A breakpoint wins over a step that ends on the same statement, so its number is what
        // gets reported.
        cause_ = hit                             ? Cause::Breakpoint
                 : stepping_ == Stepping::Finish ? Cause::Finish
                                                 : Cause::Step;
        causeBreakpoint_ = hit ? hit->number : 0;
        // Any stop asked for here uses up the pending step: a breakpoint met in the middle of a
        // next or finish cancels it.
        stepping_ = Stepping::None;
        updateWatching();
    }
    // The statement hook pumps right after this and takes the request.
    runtimeGetRuntime()->requestStop();
}

// Enter and leave are passed on whether or not anything is watched, since Next and Finish compare
// depths. No lock is needed: while the program runs, only its own thread touches stack_.
void ConsoleDebugger::onEnterFunction(int32_t name, int32_t file, int32_t line) {
    stack_.enter(static_cast<uint32_t>(name), static_cast<uint32_t>(file), line);
}

void ConsoleDebugger::onLeaveFunction() { stack_.leave(); }

// Runs on the program's thread and copies all it finds into plain strings, so the prompt can use
// the report without reaching into stack_. Hooks are preferred, then native frames, then the
// guest's trace.
ConsoleDebugger::StopReport ConsoleDebugger::describeStop() {
    StopReport stop;
    if (stack_.heard()) {
        stop.sourceKnown = true;
        stop.depth = stack_.depth();
        const auto& frames = stack_.frames();
        // frames_ holds the innermost call last, while the report wants it first.
        for (size_t i = frames.size(); i-- > 0;) stop.frames.push_back(frameText(frames[i]));
        // With 100003 calls in progress 100000 are kept, and the list opens with "(3 calls deeper
        // than shown)"; stop.depth still counts all 100003.
        if (stack_.framesNotKept())
            stop.frames.insert(stop.frames.begin(), "(" + std::to_string(stack_.framesNotKept()) +
                                                        " calls deeper than shown)");
        // When calls were left out, the last kept frame is not where the program is, so neither
        // its file nor its line is given.
        if (!frames.empty() && !stack_.framesNotKept()) {
            stop.file = *frames.back().file;
            stop.place = *frames.back().file + ":" + std::to_string(frames.back().line) + " in " +
                         *frames.back().function;
        } else {
            stop.place = "a call too deep to be kept";
        }
        return stop;
    }
    // No hooks: where the program is, from the native code's own frames or
    // from the guest's.
    if (std::optional<CodePlaces> native = currentNativePlaces()) {
        stop.frames = std::move(native->callers);
        stop.place = "in " + (native->entry.empty() ? std::string("the runtime") : native->entry);
        // The callers were moved into stop.frames just above, so the nearest one is read from
        // there.
        if (!stop.frames.empty()) stop.place += ", called from " + stop.frames.front();
        return stop;
    }
    const GuestTrace trace = currentGuestTrace();
    // The trace holds return addresses, which callSite turns into the places of the calls
    // themselves.
    for (uint32_t caller : trace.callers) stop.frames.push_back(callSite(caller));
    const std::string entry =
        trace.calledEntry ? CodeNames::instance().entryName(trace.calledEntry) : "";
    stop.place = "in " + (entry.empty() ? std::string("the runtime") : entry);
    if (!stop.frames.empty()) stop.place += ", called from " + stop.frames.front();
    return stop;
}

void ConsoleDebugger::onSuspended() {
    // Done before taking the lock: it needs only the program's thread's own data, and the prompt
    // is not held up meanwhile.
    StopReport stop = describeStop();
    {
        std::lock_guard lock(mutex_);
        // Set only when onStatement asked for this stop. Otherwise the report keeps its default,
        // Cause::Stop. The reset keeps the next plain Stop from being reported as a breakpoint or
        // step.
        if (cause_) {
            stop.cause = *cause_;
            stop.breakpoint = causeBreakpoint_;
            cause_.reset();
        }
        stop_ = std::move(stop);
        suspended_ = true;
    }
    changed_.notify_all();
}

void ConsoleDebugger::onResumed() {
    std::lock_guard lock(mutex_);
    // Tells a prompt still waiting for input that the program has gone on without a command from
    // it.
    suspended_ = false;
}

// Notices and errors go to stderr, log lines to stdout among the prompt's own.
void ConsoleDebugger::onInfo(const char* text) { std::fprintf(stderr, "%s\n", text); }

// The text, then where in the program it happened, a frame a line.
void ConsoleDebugger::onError(const char* text) {
    failed_ = true;
    std::fprintf(stderr, "%s\n", text);
    if (const char* where = runtimeErrorLocation()) {
        std::string lines = where;
        // Each pass takes the text up to the next newline or the end. "a\nb" gives "a" and then
        // "b", and a newline at the very end adds no blank line.
        for (size_t at = 0; at < lines.size();) {
            size_t end = std::min(lines.find('\n', at), lines.size());
            std::fprintf(stderr, "  %s\n", lines.substr(at, end - at).c_str());
            at = end + 1;
        }
    }
}

void ConsoleDebugger::onLog(const char* text) { say(text); }

// ---- the prompt's thread ----------------------------------------------------

void ConsoleDebugger::run(const std::string& commandLine, bool debugChecks) {
    // Noted before the program starts, because the list may be emptied during the run.
    const bool breakpointsGiven = !breakpoints_.empty();
    std::thread program([&] {
        runtimeGetRuntime()->runProgram(entry_, commandLine.c_str(), this, debugChecks, 0);
        {
            std::lock_guard lock(mutex_);
            // Set before both wake-ups below, so whichever wait is broken finds it true.
            finished_ = true;
        }
        changed_.notify_all();
        // The prompt's thread may be blocked in either of two places: notify_all ends the wait in
        // serve, and this ends a readLine in prompt.
        input_.wake();
    });
    serve();
    // Also reached after quit, where it waits for the program to finish ending. Only after the
    // join may this thread read stack_.
    program.join();
    if (breakpointsGiven && !stack_.heard()) std::fprintf(stderr, "%s\n", kNeedsHooks);
}

void ConsoleDebugger::serve() {
    for (;;) {
        StopReport stop;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stop_ || finished_; });
            // A stop not yet shown comes first; the loop ends only when the program has finished
            // and no report is left.
            if (!stop_) return;
            stop = std::move(*stop_);
            stop_.reset();
        }
        showStop(stop);
        // Nobody can answer a prompt any more, so the stop is shown and the program resumed at
        // once.
        if (inputEnded_) {
            runtimeGetRuntime()->requestResume();
            continue;
        }
        if (!prompt(stop)) return;
    }
}

// False once the program is ending.
bool ConsoleDebugger::prompt(const StopReport& stop) {
    const bool terminal = input_.fromTerminal();
    for (;;) {
        if (terminal) {
            std::fputs("(trevok) ", stdout);
            std::fflush(stdout);
        }
        std::string line;
        switch (input_.readLine(line)) {
            case platform::ConsoleInput::Result::Woken: {
                std::lock_guard lock(mutex_);
                // A wake-up counts only if the program has finished; otherwise the prompt is shown
                // again.
                if (finished_) return false;
                continue;
            }
            case platform::ConsoleInput::Result::End: inputEnded(); return true;
            case platform::ConsoleInput::Result::Line: break;
        }
        {
            std::lock_guard lock(mutex_);
            if (finished_) return false;
            // The program can be resumed by other means while readLine waits. The typed line is
            // then dropped, since stop no longer describes the program, and serve waits for the
            // next stop.
            if (!suspended_) {
                say("The program was resumed from its window; it runs on.");
                return true;
            }
        }
        switch (execute(line, stop)) {
            case Next::Prompt: continue;
            case Next::Resume: return true;
            case Next::Quit: return false;
        }
    }
}

// No more commands will come: the program runs on to its end, past any
// breakpoint, and a Stop lets it go on at once.
void ConsoleDebugger::inputEnded() {
    inputEnded_ = true;
    say("End of input: the program runs on to its end.");
    {
        std::lock_guard lock(mutex_);
        // Cleared before the resume below, or the program could stop again at its next statement.
        breakpoints_.clear();
        stepping_ = Stepping::None;
        updateWatching();
    }
    runtimeGetRuntime()->requestResume();
}

ConsoleDebugger::Next ConsoleDebugger::execute(const std::string& line, const StopReport& stop) {
    const std::string text = trimmed(line);
    const size_t space = text.find_first_of(" \t");
    const std::string command = lowered(text.substr(0, space));
    // Only the command is lowered; the argument keeps its case. "B Main.tb:12" becomes "b" and
    // "Main.tb:12".
    const std::string argument = space == std::string::npos ? "" : trimmed(text.substr(space));
    try {
        if (command.empty()) return Next::Prompt;
        if (command == "c" || command == "continue") return resumeWith(Stepping::None, 0);
        if (command == "q" || command == "quit") {
            runtimeGetRuntime()->requestEnd();
            return Next::Quit;
        }
        if (command == "bt" || command == "backtrace" || command == "where") {
            showBacktrace(stop);
        } else if (command == "p" || command == "print") {
            for (const std::string& shown : printer_.print(argument)) say(shown);
        } else if (command == "b" || command == "break") {
            return setBreakpoint(argument, stop);
        } else if (command == "d" || command == "delete") {
            return deleteBreakpoint(argument);
        } else if (command == "h" || command == "help") {
            say(kHelp);
        } else if (command == "s" || command == "step" || command == "n" || command == "next" ||
                   command == "fin" || command == "finish") {
            // Without statement hooks a step would never be completed, so it is refused and the
            // program stays suspended.
            if (!stop.sourceKnown) {
                say(kNeedsHooks);
            } else if (command == "s" || command == "step") {
                return resumeWith(Stepping::Step, 0);
            } else if (command == "n" || command == "next") {
                return resumeWith(Stepping::Next, stop.depth);
            } else if (stop.depth <= 1) {
                // A finish from depth 1 would wait for depth 0, which no statement has: stack_
                // adds a frame for a statement outside any function before the depth is read.
                say("finish: the main program has no caller to return to.");
            } else {
                return resumeWith(Stepping::Finish, stop.depth);
            }
        } else {
            say("Unknown command '" + command + "'. Try 'help'.");
        }
    } catch (const std::exception& error) {
        // The printer reports a bad name, index or type by throwing. The message is shown after
        // the command as typed and the prompt goes on.
        say(std::string(command) + ": " + error.what());
    }
    return Next::Prompt;
}

ConsoleDebugger::Next ConsoleDebugger::resumeWith(Stepping stepping, size_t depth) {
    {
        std::lock_guard lock(mutex_);
        // Overwrites any step still pending, so a continue after a Stop in the middle of a next
        // drops that next.
        stepping_ = stepping;
        steppingDepth_ = depth;
        updateWatching();
    }
    runtimeGetRuntime()->requestResume();
    return Next::Resume;
}

ConsoleDebugger::Next ConsoleDebugger::setBreakpoint(const std::string& argument,
                                                     const StopReport& stop) {
    // The list is shown even for a program without hooks, and before the lock is taken, as
    // listBreakpoints takes it itself.
    if (argument.empty()) {
        listBreakpoints();
        return Next::Prompt;
    }
    if (!stop.sourceKnown) {
        say(kNeedsHooks);
        return Next::Prompt;
    }
    std::optional<Breakpoint> breakpoint = parseBreakpoint(argument);
    if (!breakpoint) {
        say("break: expected FILE:LINE or LINE, not '" + argument + "'");
        return Next::Prompt;
    }
    // A line number alone means the file of the statement the program is stopped at.
    if (breakpoint->file.empty()) breakpoint->file = stop.file;
    // Held through the message as well, since added is a reference handed back by the shared list.
    std::lock_guard lock(mutex_);
    const Breakpoint& added = breakpoints_.add(std::move(*breakpoint));
    updateWatching();
    say("Breakpoint " + std::to_string(added.number) + " at " + added.where());
    return Next::Prompt;
}

ConsoleDebugger::Next ConsoleDebugger::deleteBreakpoint(const std::string& argument) {
    std::lock_guard lock(mutex_);
    if (argument.empty()) {
        breakpoints_.clear();
        say("Deleted every breakpoint.");
    } else {
        int number = 0;
        auto [end, error] =
            std::from_chars(argument.data(), argument.data() + argument.size(), number);
        // The whole argument must be the number: "2x" parses as 2 but leaves the x, so it is
        // refused before remove is tried.
        if (error != std::errc() || end != argument.data() + argument.size() ||
            !breakpoints_.remove(number)) {
            say("delete: no breakpoint " + argument);
        } else {
            say("Deleted breakpoint " + argument + ".");
        }
    }
    updateWatching();
    return Next::Prompt;
}

void ConsoleDebugger::listBreakpoints() {
    // The mutex is not recursive, so no caller may hold it.
    std::lock_guard lock(mutex_);
    if (breakpoints_.empty()) say("No breakpoints.");
    for (const Breakpoint& breakpoint : breakpoints_.list()) {
        say("  " + std::to_string(breakpoint.number) + "  " + breakpoint.where() + "  (hit " +
            std::to_string(breakpoint.hits) + (breakpoint.hits == 1 ? " time)" : " times)"));
    }
}

void ConsoleDebugger::showStop(const StopReport& stop) const {
    std::string line;
    switch (stop.cause) {
        case Cause::Stop:
            // Without hooks the place already begins with "in", giving "Stopped in the runtime"
            // rather than "Stopped at main.tb:12 in update_player".
            line = stop.sourceKnown ? "Stopped at " + stop.place : "Stopped " + stop.place;
            break;
        case Cause::Breakpoint:
            line = "Breakpoint " + std::to_string(stop.breakpoint) + " at " + stop.place;
            break;
        case Cause::Step: line = "At " + stop.place; break;
        case Cause::Finish: line = "Returned to " + stop.place; break;
    }
    if (inputEnded_) line += " (no more commands: it goes on)";
    say(line);
}

void ConsoleDebugger::showBacktrace(const StopReport& stop) const {
    constexpr size_t kMostShown = 1000;
    if (stop.frames.empty()) say("No calls of the module are known here.");
    // Number 0 is the innermost entry. Of 1200 entries, #0 to #999 are shown and then "... 200
    // more".
    for (size_t i = 0; i < stop.frames.size() && i < kMostShown; ++i)
        say("#" + std::to_string(i) + "  " + stop.frames[i]);
    if (stop.frames.size() > kMostShown)
        say("... " + std::to_string(stop.frames.size() - kMostShown) + " more");
}

}  // namespace trevok::console
