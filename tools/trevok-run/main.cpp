// trevok-run [--debug] [--break FILE:LINE]... [--record FILE | --replay FILE [REPLAY OPTIONS]]
// MODULE [ARGS...] trevok-run --list-imports MODULE
//
// Runs a module file (or an executable carrying one: a Windows executable,
// or one made by trevok-module bind) with a console
// debugger (ConsoleDebugger.h): log lines and the debugger's prompt on
// standard output, the final information or error text on standard error.
// Exit status 0 when the program ended (normally, by End or at the replay's
// last frame), 1 when it stopped on a runtime error, 2
// when the module could not be loaded or linked or the replay script is
// malformed, 3 on a usage error (--help says all of this). SIGINT, SIGTERM
// or SIGHUP asks the program to end (even one in a loop that calls no
// command); a second one flushes what it can and ends the process.
//
// --record FILE writes the input the program sees to a replay script while
// it runs on the virtual clock at its usual speed. --replay FILE runs it on
// the virtual clock with the script's input, headless unless --window is
// given; see usage() for the options and docs/replay-format.md for scripts.
#include "ConsoleDebugger.h"
#include "ImportCheck.h"
#include "formats/ModuleFormat.h"
#include "formats/ModuleSource.h"
#include "launch/ModuleFile.h"
#include "platform/os/EndSignals.h"
#include "platform/os/FileRead.h"
#include "replay/ReplayDirector.h"
#include "trevok/runtime.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Shared by usage() on standard error and help() on standard output, so a change to the accepted
// forms has to be made only once here; the per-option text lives in help().
const char kUsage[] =
    "usage: trevok-run [--debug] [--break FILE:LINE]... [--record FILE | --replay FILE [REPLAY "
    "OPTIONS]]\n"
    "                  MODULE [ARGS...]\n"
    "       trevok-run --list-imports MODULE\n"
    "       trevok-run --help\n";

// Answers the exit status as well as printing, so that main can return the call directly. The text
// goes to standard error, unlike that of help(), which is an answer the user asked for.
int usage() {
    std::fputs(kUsage, stderr);
    std::fputs("Try 'trevok-run --help' for more.\n", stderr);
    return 3;
}

int help() {
    std::fputs(kUsage, stdout);
    std::fputs(
        "\n"
        "Runs a compiled module with a console debugger: NAME.tbm, a Windows executable\n"
        "that carries its module (resource RT_RCDATA 1111: run GAME.exe in its folder),\n"
        "or an executable made by trevok-module bind. The program's file names may be\n"
        "Windows names (README: \"Windows file names\"): \\ separates folders, case\n"
        "is ignored where the name as written does not exist, and a drive letter X:\n"
        "is found only through TREVOK_DRIVE_X.\n"
        "ARGS, joined by single blanks, are the program's CommandLine.\n"
        "DebugLog lines go to standard output; the final report (\"Program has ended\",\n"
        "or the error text followed by where in the program it happened) to standard error.\n"
        "\n"
        "The console debugger: when the program stops (a Stop statement, a breakpoint,\n"
        "a finished step) trevok-run prints where (the BASIC file, line and function in\n"
        "a program compiled with trevok-basic --debug, else the module function and\n"
        "offset) and reads commands from standard input, one a line, a terminal or not:\n"
        "  continue (c), step (s), next (n), finish (fin), backtrace (bt),\n"
        "  print (p) NAME | NAME(I, J) | each TYPE, break (b) FILE:LINE, delete (d) [N],\n"
        "  quit (q): ends the program, its files flushed and closed; help (h).\n"
        "When standard input ends, the program runs on to its end. Breakpoints and\n"
        "stepping need a program compiled with --debug; any program can stop at Stop,\n"
        "print its globals, continue and quit.\n"
        "\n"
        "options:\n"
        "  --debug              run with debug checks: handle and index checks that a\n"
        "                       game run skips are made (\"Sound does not exist\", illegal\n"
        "                       driver or mode numbers), and Graphics with mode 0 opens a\n"
        "                       window instead of going full screen; a memory fault in\n"
        "                       module code names its exact instruction (memory access\n"
        "                       is then much slower)\n"
        "  --break FILE:LINE    stop before the first statement of that line (repeatable;\n"
        "                       LINE alone: in the main program's file)\n"
        "  --record FILE        write the input the program sees to a replay script\n"
        "  --replay FILE        run again with a script's input on a virtual clock,\n"
        "                       headless and without waiting (docs/replay-format.md)\n"
        "  --list-imports MODULE  list the commands the module imports, marking those\n"
        "                       this runtime lacks (exit status 2 if any), and run nothing\n"
        "  --help               this text\n"
        "replay options:\n"
        "  --frame-hashes [N,N,...]   print the hash of every presented frame, or of the ones "
        "listed\n"
        "  --save-frames N,N,... --out DIR   save those frames as DIR/frame-N.png\n"
        "  --frames N                 end the program once N frames are presented\n"
        "  --window                   show the window (replays are headless otherwise)\n"
        "\n"
        "exit status:\n"
        "  0  the program ended (returned, End, closed, SIGINT, or a replay's last frame)\n"
        "  1  it stopped on a runtime error\n"
        "  2  the module could not be loaded or linked, or the replay script is malformed\n"
        "  3  usage error\n"
        "\n"
        "environment:\n"
        "  SDL_VIDEODRIVER=offscreen  run without a display (SDL_AUDIODRIVER=dummy: without "
        "sound)\n"
        "  TREVOK_MESSAGEBOX=record   answer message boxes (close prompts, errors) without "
        "showing\n"
        "                             them; TREVOK_MESSAGEBOX_LOG=FILE appends each box's text "
        "there\n"
        "  TREVOK_WINDOWED=1          full-screen requests open a window instead\n"
        "  TREVOK_REFRESH_RATE=N      pace the vertical blank at N Hz\n"
        "  TREVOK_SOUNDFONT=FILE      the soundfont MIDI music plays with\n"
        "  TREVOK_DRIVE_C=DIR         where the program's C:\\ lies (one setting per letter)\n"
        "\n"
        "A second SIGINT (Ctrl+C) ends the process at once.\n",
        stdout);
    return 0;
}

// What parseOptions fills in and main reads. An empty recordPath or replayPath means the option
// was not given, and after a successful parse at most one of the two is set.
struct Options {
    bool debugChecks = false;
    std::vector<trevok::console::Breakpoint> breakpoints;
    std::string recordPath, replayPath;
    // Has an effect only together with replayPath: parseOptions refuses the options that fill it
    // when there is no --replay.
    trevok::replay::FrameOptions frames;
    std::string modulePath;
    std::string commandLine;
};

// Parses a comma-separated list of frame numbers counted from 1. Order and repeats do not matter,
// since the result is a set: "10,3,10" gives {3, 10}. One bad item spoils the whole list, and a
// returned set is never empty.
std::optional<std::set<int64_t>> frameList(const std::string& text) {
    std::set<int64_t> frames;
    size_t at = 0;
    // The comparison includes the end of the text on purpose: for "4," the second round starts at
    // 2, the size of the text, finds an empty item and refuses it. With < the trailing comma would
    // pass, and an empty text would give an empty set.
    while (at <= text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        int64_t frame = 0;
        auto [stop, error] = std::from_chars(text.data() + at, text.data() + end, frame);
        // Three separate refusals: no digits or a number too large for int64_t (error), text left
        // over after the number as in "12x" (stop before the item's end), and zero or a negative
        // number.
        if (error != std::errc() || stop != text.data() + end || frame < 1) return std::nullopt;
        frames.insert(frame);
        // Steps over the comma. After the last item end is the text's size, so this goes one past
        // it and ends the loop.
        at = end + 1;
    }
    return frames;
}

// Tells an optional list after --frame-hashes from the module path that may stand there instead.
// It looks at the characters alone: "1,,2" counts as a list here and is then refused by frameList,
// while "game.tbm" is left to be the module.
bool isFrameList(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789,") == std::string::npos;
}

// Reads the options before the module; false on a usage error.
bool parseOptions(int argc, char** argv, Options& options) {
    // Index of the argument being read, shared by the loop and the value lambda; it starts past
    // the program's own name.
    int next = 1;
    bool replayOption = false;
    // Takes the argument after the current option and leaves next on it, so that the loop's own
    // ++next moves on to the following option. With "--record out" at 1 and 2, next becomes 2 here
    // and 3 in the loop. False when nothing follows.
    auto value = [&](std::string& into) {
        if (next + 1 >= argc) return false;
        into = argv[++next];
        return true;
    };
    for (; next < argc; ++next) {
        const std::string arg = argv[next];
        // The first argument without "--" is the module. Parsing stops there, so anything behind
        // it belongs to the program, even if it looks like an option of this tool.
        if (!arg.starts_with("--")) break;
        if (arg == "--debug") {
            options.debugChecks = true;
        } else if (arg == "--break") {
            std::string text;
            if (!value(text)) return false;
            // Text that does not parse as a breakpoint is a usage error, found before anything is
            // loaded. Each --break adds one more to the list.
            auto breakpoint = trevok::console::parseBreakpoint(text);
            if (!breakpoint) return false;
            options.breakpoints.push_back(std::move(*breakpoint));
        } else if (arg == "--record") {
            if (!value(options.recordPath)) return false;
        } else if (arg == "--replay") {
            if (!value(options.replayPath)) return false;
        } else if (arg == "--frame-hashes") {
            replayOption = true;
            // Only peeks at the next argument, and consumes it only if it is a list:
            // "--frame-hashes 1,5 game.tbm" hashes two frames, "--frame-hashes game.tbm" hashes
            // every frame and leaves the path for the module.
            if (next + 1 < argc && isFrameList(argv[next + 1])) {
                auto list = frameList(argv[++next]);
                if (!list) return false;
                options.frames.hashFrames = *list;
            } else {
                options.frames.hashEveryFrame = true;
            }
        } else if (arg == "--save-frames") {
            std::string text;
            if (!value(text)) return false;
            auto list = frameList(text);
            if (!list) return false;
            options.frames.saveFrames = *list;
            replayOption = true;
        } else if (arg == "--out") {
            if (!value(options.frames.saveDirectory)) return false;
            replayOption = true;
        } else if (arg == "--frames") {
            std::string text;
            if (!value(text)) return false;
            auto list = frameList(text);
            // A single number is read with the list parser to get the same range checks. The size
            // is that of a set, so "5,5" passes as 5 while "5,6" is refused.
            if (!list || list->size() != 1) return false;
            options.frames.stopFrame = *list->begin();
            replayOption = true;
        } else if (arg == "--window") {
            options.frames.showReplay = true;
            replayOption = true;
        } else {
            // Also reached by --help or --list-imports when mixed with other options, as main
            // recognises those two only on their own.
            return false;
        }
    }
    // Options alone are not enough: a module has to follow them.
    if (next >= argc) return false;
    // There is one session per run, and it either records or replays.
    if (!options.recordPath.empty() && !options.replayPath.empty()) return false;
    // Checked after the loop, so the replay options may stand before or after --replay.
    if (replayOption && options.replayPath.empty()) return false;
    options.modulePath = argv[next++];
    // Joins with single blanks and adds no quotes: the arguments "a" and "b c" become "a b c". No
    // arguments leave the text empty.
    for (int i = next; i < argc; ++i)
        options.commandLine += (i > next ? " " : "") + std::string(argv[i]);
    return true;
}

// The imports of a module and whether this runtime answers each: a user
// tells at once whether a program can run here.
int listImports(const std::string& path) {
    trevok::platform::InputFile file = trevok::platform::readInputFile(path);
    if (!file.ok) {
        std::fprintf(stderr, "%s %s\n", path.c_str(), file.problem.c_str());
        return 2;
    }
    trevok::ModuleSource source = trevok::moduleSource(path, std::move(file.bytes));
    // An empty image stands for two failures, no module in the file or one that does not parse;
    // source.found() tells them apart for the message below.
    auto image = source.found() ? trevok::parseModuleImage(source.image) : std::nullopt;
    if (!image) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(),
                     source.found() ? (source.holder + "is truncated or malformed").c_str()
                                    : source.problem.c_str());
        return 2;
    }
    size_t missing = 0;
    const auto imports = trevok::tools::imports(*image);
    for (const trevok::tools::Import& import : imports) {
        // A signature is what marks an import as one the runtime has; an empty one counts as
        // missing.
        if (!import.signature.empty()) {
            std::printf("  %-24s %s\n", import.name.c_str(), import.signature.c_str());
            continue;
        }
        ++missing;
        std::string guess;
        // Leaves the bracket open, to be closed when printed: the names A and B build " (did you
        // mean A, B", and the output adds "?)". Without suggestions it stays empty and nothing is
        // added.
        for (const std::string& name : import.suggestions)
            guess += (guess.empty() ? " (did you mean " : ", ") + name;
        std::printf("  %-24s MISSING: not in this runtime%s\n", import.name.c_str(),
                    guess.empty() ? "" : (guess + "?)").c_str());
    }
    std::printf("%zu imports, %zu missing%s\n", imports.size(), missing,
                missing ? ": the program cannot run here" : "");
    // The same status a real run gives when a module cannot be linked, so scripts can test for it
    // without running the program.
    return missing ? 2 : 0;
}

void reportSpeed(const trevok::replay::ReplayDirector& session,
                 std::chrono::steady_clock::duration wall) {
    // The session counts in nanoseconds of program time. 10 s of program time replayed in 2 s of
    // wall time is reported as 5.0 times real time.
    const double programSeconds = static_cast<double>(session.elapsedNanos()) / 1e9;
    const double wallSeconds = std::chrono::duration<double>(wall).count();
    std::fprintf(stderr,
                 "replayed %lld frames: %.3f s of program time in %.3f s (%.1f times real time)\n",
                 static_cast<long long>(session.frames()), programSeconds, wallSeconds,
                 wallSeconds > 0 ? programSeconds / wallSeconds : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h"))
        return help();
    if (argc == 3 && std::string(argv[1]) == "--list-imports") return listImports(argv[2]);
    Options options;
    if (!parseOptions(argc, argv, options)) return usage();
    // Before any thread starts, so that every thread leaves these signals
    // to the watcher.
    trevok::platform::EndSignals endSignals([] { runtimeGetRuntime()->requestEnd(); });

    // Stays null for a plain run. The debugger is not handed it: main keeps it alive across the
    // run and afterwards asks it for the frames, the time and the problems.
    std::unique_ptr<trevok::replay::ReplayDirector> session;
    std::string commandLine = options.commandLine;
    if (!options.replayPath.empty()) {
        trevok::replay::Script script;
        try {
            script = trevok::replay::loadScript(options.replayPath);
        } catch (const trevok::replay::ScriptError& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 2;
        }
        // A command line stored in the script wins over ARGS. It has to be read before the script
        // is moved into the session below.
        if (script.commandLine) commandLine = *script.commandLine;
        // A replay needs no screen and makes no sound unless asked to show itself.
        if (!options.frames.showReplay) {
            // Set before the module is loaded and run, because SDL reads these when it starts
            // video and audio. The last argument makes them replace values already in the
            // environment.
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
        }
        session = trevok::replay::ReplayDirector::replaying(std::move(script), options.frames);
    } else if (!options.recordPath.empty()) {
        std::string failure;
        session = trevok::replay::startRecording(options.recordPath, commandLine, &failure);
        if (!session) {
            std::fprintf(stderr, "%s\n", failure.c_str());
            return 2;
        }
    }

    std::string failure;
    auto module = trevok::replay::loadModuleFile(options.modulePath, &failure);
    if (!module) {
        // The file and what is wrong with it, then the runtime's own text.
        if (failure.starts_with("Can't find symbol")) {
            std::fprintf(stderr, "%s\n", failure.c_str());
        } else {
            std::fprintf(stderr, "%s\nUnable to run Trevok Basic module\n", failure.c_str());
        }
        return 2;
    }
    trevok::console::ConsoleDebugger debugger(*module, std::move(options.breakpoints));
    // Taken after loading, so the reported speed covers the run alone.
    const auto started = std::chrono::steady_clock::now();
    debugger.run(commandLine, options.debugChecks);
    if (session && !session->isRecording())
        reportSpeed(*session, std::chrono::steady_clock::now() - started);
    // Only a failed run of the program gives 1; problems the session noted are printed below but
    // do not change the status.
    int status = debugger.failed() ? 1 : 0;
    if (session) {
        for (const std::string& problem : session->problems())
            std::fprintf(stderr, "%s\n", problem.c_str());
        // Ends the session while the runtime is still open. Left to the end of main, it would be
        // destroyed only after closeRuntime. Its problems have to be read before this.
        session.reset();
    }
    runtimeGetRuntime()->closeRuntime();
    return status;
}
