// trevok-run [--debug] [--record FILE | --replay FILE [REPLAY OPTIONS]] MODULE [ARGS...]
//
// Runs a module file (or an executable bound with one) with a console
// debugger: log lines on standard output, the final information or error
// text on standard error. Exit status 0 when the program ended (normally, by
// End or at the replay's last frame), 1 when it stopped on a runtime error, 2
// when the module could not be loaded or linked or the replay script is
// malformed, 3 on a usage error (--help says all of this). SIGINT, SIGTERM
// or SIGHUP asks the program to end (even one in a loop that calls no
// command); a second one flushes what it can and ends the process.
//
// --record FILE writes the input the program sees to a replay script while
// it runs on the virtual clock at its usual speed. --replay FILE runs it on
// the virtual clock with the script's input, headless unless --window is
// given; see usage() for the options and docs/replay-format.md for scripts.
#include "platform/os/EndSignals.h"
#include "launch/ModuleFile.h"
#include "replay/ReplayDirector.h"
#include "runtime/SilentDebugger.h"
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

class ConsoleDebugger final : public trevok::SilentDebugger {
public:
    void onInfo(const char* text) override { std::fprintf(stderr, "%s\n", text); }
    // The text, then where in the program it happened, a frame a line.
    void onError(const char* text) override {
        failed = true;
        std::fprintf(stderr, "%s\n", text);
        if (const char* where = runtimeErrorLocation()) {
            std::string lines = where;
            for (size_t at = 0; at < lines.size();) {
                size_t end = std::min(lines.find('\n', at), lines.size());
                std::fprintf(stderr, "  %s\n", lines.substr(at, end - at).c_str());
                at = end + 1;
            }
        }
    }
    void onLog(const char* text) override {
        std::fprintf(stdout, "%s\n", text);
        std::fflush(stdout);
    }
    bool failed = false;
};

const char kUsage[] =
    "usage: trevok-run [--debug] [--record FILE | --replay FILE [REPLAY OPTIONS]] MODULE [ARGS...]\n"
    "       trevok-run --help\n";

int usage() {
    std::fputs(kUsage, stderr);
    std::fputs("Try 'trevok-run --help' for more.\n", stderr);
    return 3;
}

int help() {
    std::fputs(kUsage, stdout);
    std::fputs(
        "\n"
        "Runs a compiled module (NAME.tbm, or an executable bound with one) with a\n"
        "console debugger. ARGS, joined by single blanks, are the program's CommandLine.\n"
        "DebugLog lines go to standard output; the final report (\"Program has ended\",\n"
        "or the error text followed by where in the program it happened) to standard error.\n"
        "\n"
        "options:\n"
        "  --debug              run with debug checks: handle and index checks that a\n"
        "                       game run skips are made (\"Sound does not exist\", illegal\n"
        "                       driver or mode numbers), and Graphics with mode 0 opens a\n"
        "                       window instead of going full screen; a memory fault in\n"
        "                       module code names its exact instruction (memory access\n"
        "                       is then much slower)\n"
        "  --record FILE        write the input the program sees to a replay script\n"
        "  --replay FILE        run again with a script's input on a virtual clock,\n"
        "                       headless and without waiting (docs/replay-format.md)\n"
        "  --help               this text\n"
        "replay options:\n"
        "  --frame-hashes [N,N,...]   print the hash of every presented frame, or of the ones listed\n"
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
        "  SDL_VIDEODRIVER=offscreen  run without a display (SDL_AUDIODRIVER=dummy: without sound)\n"
        "  TREVOK_MESSAGEBOX=record   answer message boxes (close prompts, errors) without showing\n"
        "                             them; TREVOK_MESSAGEBOX_LOG=FILE appends each box's text there\n"
        "  TREVOK_WINDOWED=1          full-screen requests open a window instead\n"
        "  TREVOK_REFRESH_RATE=N      pace the vertical blank at N Hz\n"
        "  TREVOK_SOUNDFONT=FILE      the soundfont MIDI music plays with\n"
        "\n"
        "A second SIGINT (Ctrl+C) ends the process at once.\n",
        stdout);
    return 0;
}

struct Options {
    bool debugChecks = false;
    std::string recordPath, replayPath;
    trevok::replay::FrameOptions frames;
    std::string modulePath;
    std::string commandLine;
};

std::optional<std::set<int64_t>> frameList(const std::string& text) {
    std::set<int64_t> frames;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        int64_t frame = 0;
        auto [stop, error] = std::from_chars(text.data() + at, text.data() + end, frame);
        if (error != std::errc() || stop != text.data() + end || frame < 1) return std::nullopt;
        frames.insert(frame);
        at = end + 1;
    }
    return frames;
}

bool isFrameList(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789,") == std::string::npos;
}

// Reads the options before the module; false on a usage error.
bool parseOptions(int argc, char** argv, Options& options) {
    int next = 1;
    bool replayOption = false;
    auto value = [&](std::string& into) {
        if (next + 1 >= argc) return false;
        into = argv[++next];
        return true;
    };
    for (; next < argc; ++next) {
        const std::string arg = argv[next];
        if (!arg.starts_with("--")) break;
        if (arg == "--debug") {
            options.debugChecks = true;
        } else if (arg == "--record") {
            if (!value(options.recordPath)) return false;
        } else if (arg == "--replay") {
            if (!value(options.replayPath)) return false;
        } else if (arg == "--frame-hashes") {
            replayOption = true;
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
            if (!list || list->size() != 1) return false;
            options.frames.stopFrame = *list->begin();
            replayOption = true;
        } else if (arg == "--window") {
            options.frames.showReplay = true;
            replayOption = true;
        } else {
            return false;
        }
    }
    if (next >= argc) return false;
    if (!options.recordPath.empty() && !options.replayPath.empty()) return false;
    if (replayOption && options.replayPath.empty()) return false;
    options.modulePath = argv[next++];
    for (int i = next; i < argc; ++i) options.commandLine += (i > next ? " " : "") + std::string(argv[i]);
    return true;
}

void reportSpeed(const trevok::replay::ReplayDirector& session, std::chrono::steady_clock::duration wall) {
    const double programSeconds = static_cast<double>(session.elapsedNanos()) / 1e9;
    const double wallSeconds = std::chrono::duration<double>(wall).count();
    std::fprintf(stderr, "replayed %lld frames: %.3f s of program time in %.3f s (%.1f times real time)\n",
                 static_cast<long long>(session.frames()), programSeconds, wallSeconds,
                 wallSeconds > 0 ? programSeconds / wallSeconds : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) return help();
    Options options;
    if (!parseOptions(argc, argv, options)) return usage();
    // Before any thread starts, so that every thread leaves these signals
    // to the watcher.
    trevok::platform::EndSignals endSignals([] { runtimeGetRuntime()->requestEnd(); });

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
        if (script.commandLine) commandLine = *script.commandLine;
        // A replay needs no screen and makes no sound unless asked to show itself.
        if (!options.frames.showReplay) {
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
    ConsoleDebugger debugger;
    trevok::Runtime* runtime = runtimeGetRuntime();
    const auto started = std::chrono::steady_clock::now();
    runtime->runProgram(module->entry, commandLine.c_str(), &debugger, options.debugChecks, 0);
    if (session && !session->isRecording()) reportSpeed(*session, std::chrono::steady_clock::now() - started);
    int status = debugger.failed ? 1 : 0;
    if (session) {
        for (const std::string& problem : session->problems()) std::fprintf(stderr, "%s\n", problem.c_str());
        session.reset();
    }
    runtime->closeRuntime();
    return status;
}
