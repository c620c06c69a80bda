// trevok-basic: compiles a Trevok BASIC program (FILE.tb and the files it
// includes) into a module, a bound executable, or runs it. See usage().
#include "BasicCompiler.h"
#include "Binding.h"
#include "lsp/CommandNotes.h"
#include "lsp/LanguageServer.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

// Handed to posix_spawn so that the program run inherits this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace trevok::basic;

const char kUsage[] =
    "usage: trevok-basic [OPTIONS] FILE.tb [--run [ARGS...]]\n       trevok-basic --lsp\n       "
    "trevok-basic --help\n";

// Returns the exit status for a usage error, so main can return the call directly; 3 is distinct
// from the statuses for errors in the program.
int usage(const std::string& problem) {
    std::fprintf(stderr, "trevok-basic: %s\n%sTry 'trevok-basic --help' for more.\n",
                 problem.c_str(), kUsage);
    return 3;
}

int help() {
    std::fputs(kUsage, stdout);
    std::fputs(
        "\n"
        "Compiles a Trevok BASIC program (FILE.tb and the files it includes) into the\n"
        "module FILE.tbm. Every error is reported as FILE:LINE:COLUMN: error: TEXT with\n"
        "the line and a caret under the column; on any error nothing is written.\n"
        "\n"
        "options:\n"
        "  -o NAME              write NAME instead of FILE.tbm: a module when NAME ends in\n"
        "                       .tbm (a native module in .tbn with --native), else an\n"
        "                       executable with the runtime bound in\n"
        "  --run [ARGS...]      compile and run with trevok-run; ARGS are the program's\n"
        "                       command line (everything after --run belongs to it)\n"
        "  --debug              debugger hooks before each statement and around each\n"
        "                       function: runtime errors name the BASIC file, line and\n"
        "                       calling functions; --run also makes the runtime's debug checks\n"
        "  --no-checks          leave out the array bounds and null-object checks\n"
        "  --native             compile for this machine (the native tier): FILE.tbn, or\n"
        "                       with -o NAME an executable with the runtime bound in.\n"
        "                       Native code is trusted as any program you run; give\n"
        "                       others modules, which run isolated in the emulator\n"
        "  --check              check the program only; write nothing\n"
        "  --emit-c FILE        also write the C the back end is given to FILE (- for\n"
        "                       standard output)\n"
        "  --diagnostics json   report errors as a JSON array on standard output\n"
        "  --lsp                serve an editor: the language server protocol over\n"
        "                       standard input and output (diagnostics, completion,\n"
        "                       signature help, hover, definitions, outline)\n"
        "  --help               this text\n"
        "\n"
        "exit status:\n"
        "  0  compiled (with --run: the program ended)\n"
        "  1  the program has errors, or an output could not be written, or (with\n"
        "     --run) the program stopped on a runtime error\n"
        "  2  (with --run) the module could not be loaded\n"
        "  3  usage error\n",
        stdout);
    return 0;
}

// Empty strings mean "not given": without `output` the name is derived from `input`, and without
// `emitC` no C is written.
struct Options {
    std::string input;
    std::string output;
    std::string emitC;
    bool run = false, debug = false, checks = true, checkOnly = false, json = false;
    bool native = false;
    std::vector<std::string> programArgs;
};

// Returns the problem's text, or nothing when the options are good. Options are read in order;
// combinations are checked once the whole line is known.
std::optional<std::string> parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument and moves `i` past it, whatever it looks like: in `-o --debug`
        // the output name is `--debug`.
        auto value = [&](const char* what) -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            (void)what;
            return std::string(argv[++i]);
        };
        if (arg == "--run") {
            options.run = true;
            // Uses up the rest of the command line, so this tool's own options and FILE.tb have to
            // come before --run. In `game.tb --run a --debug` the program gets both `a` and
            // `--debug`.
            for (++i; i < argc; ++i) options.programArgs.emplace_back(argv[i]);
        } else if (arg == "-o") {
            auto name = value("-o");
            if (!name) return "-o needs a file name";
            options.output = *name;
        } else if (arg == "--emit-c") {
            auto name = value("--emit-c");
            if (!name) return "--emit-c needs a file name";
            options.emitC = *name;
        } else if (arg == "--diagnostics") {
            auto format = value("--diagnostics");
            if (!format || (*format != "json" && *format != "text"))
                return "--diagnostics takes json or text";
            options.json = *format == "json";
        } else if (arg == "--debug") {
            options.debug = true;
        } else if (arg == "--native") {
            options.native = true;
        } else if (arg == "--no-checks") {
            options.checks = false;
        } else if (arg == "--check") {
            options.checkOnly = true;
        } else if (arg.starts_with("-") && arg != "-") {
            // A lone `-` is not treated as an option and falls through to be the input name.
            return "unknown option " + arg;
        } else if (options.input.empty()) {
            options.input = arg;
        } else {
            return "one program at a time (" + options.input + " and " + arg + ")";
        }
    }
    if (options.input.empty()) return "no program given";
    // --emit-c is still accepted with --check; only -o and --run conflict with it.
    if (options.checkOnly && (options.run || !options.output.empty()))
        return "--check writes and runs nothing";
    return std::nullopt;
}

// The folder of this executable, where trevok and trevok-run are too.
std::string toolFolder() {
    // The link names the running binary itself, so the folder is found even when the tool was
    // started through PATH. An empty string means the link could not be read.
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? "" : self.parent_path().string();
}

// The rename stays within one folder, so a reader of `path` sees either the old file or the
// complete new one. Returns false on failure and leaves the message to the caller.
bool writeFile(const std::string& path, const std::string& bytes) {
    // A new file beside the target, renamed over it only once complete.
    std::string partial = path + ".partial";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // A failed open or write leaves the stream in its failed state, so this one test covers
        // opening, writing and flushing.
        if (!file.flush()) {
            std::error_code ignored;
            fs::remove(partial, ignored);
            return false;
        }
    }
    // The block above has ended, so the stream is closed before the file gets its final name.
    std::error_code error;
    fs::rename(partial, path, error);
    return !error;
}

// Reports a failure outside the BASIC source and returns exit status 1 for the caller to pass on.
int fail(const std::string& message) {
    std::fprintf(stderr, "trevok-basic: %s\n", message.c_str());
    return 1;
}

// What the compilation made for the options: the module or the native module.
const std::vector<uint8_t>& artifact(const Compilation& compilation, const Options& options) {
    // The reference points into `compilation`, which must outlive its use.
    return options.native ? compilation.native : compilation.module;
}

const char* artifactExtension(const Options& options) { return options.native ? ".tbn" : ".tbm"; }

// Writes the module to a scratch folder, runs trevok-run on it as a child process, waits, and
// removes the folder. Returns the child's exit status, or 1 if it could not be run.
int runModule(const std::vector<uint8_t>& module, const Options& options) {
    // mkdtemp fills in the X's in place, so this has to be a writable array and not a pointer to a
    // literal. It then holds the new folder's name.
    char pattern[] = "/tmp/trevok-basic-run-XXXXXX";
    std::string folder = mkdtemp(pattern) ? pattern : "";
    if (folder.empty()) return fail("cannot make a scratch folder to run the program from");
    // The file keeps the program's name: `src/game.tb` gives `game.tbm` in the scratch folder.
    std::string path =
        folder + "/" + fs::path(options.input).stem().string() + artifactExtension(options);
    int status = 1;
    if (!writeFile(path, std::string(module.begin(), module.end()))) {
        status = fail("cannot write " + path);
    } else {
        std::vector<std::string> args = {toolFolder() + "/trevok-run"};
        if (options.debug) args.push_back("--debug");
        // The program's own arguments come last, after the module's path.
        args.push_back(path);
        args.insert(args.end(), options.programArgs.begin(), options.programArgs.end());
        std::vector<char*> argv;
        // These pointers lead into the strings of `args`, which must not be changed or destroyed
        // before the spawn. The null pointer ends the list, as posix_spawn requires.
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        // posix_spawn does not search PATH, and it returns an error number rather than setting
        // errno.
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            status = fail("cannot start " + args[0]);
        } else {
            int waitStatus = 0;
            // A signal can interrupt the wait before the child has ended; only that case is tried
            // again.
            while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {}
            // A normal exit status passes through unchanged, so 2 from trevok-run arrives as 2. A
            // child ended by a signal has no exit status and counts as 1.
            status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 1;
        }
    }
    std::error_code ignored;
    // Reached after a failed write or start too, and only once the child has ended, so the module
    // is not removed under it.
    fs::remove_all(folder, ignored);
    return status;
}

int writeOutput(const std::vector<uint8_t>& module, const Options& options) {
    std::string output = options.output;
    // Without -o the result goes beside the source: `src/game.tb` gives `src/game.tbm`, or
    // `src/game.tbn` with --native.
    if (output.empty())
        output = (fs::path(options.input).parent_path() / fs::path(options.input).stem()).string() +
                 artifactExtension(options);
    // The extension that fits the options decides the form. With --native, `game.tbn` is a native
    // module, while `game.tbm` does not match and is built as an executable.
    if (output.ends_with(artifactExtension(options))) {
        if (!writeFile(output, std::string(module.begin(), module.end())))
            return fail("cannot write " + output);
        return 0;
    }
    // The runtime is expected beside this tool; binding copies it and leaves the stub itself as it
    // was.
    const std::string stub = toolFolder() + "/trevok";
    std::string problem = options.native
                              ? trevok::tools::bindNativeModule(stub, module, output + ".partial")
                              : trevok::tools::bindModule(stub, module, output + ".partial");
    std::error_code error;
    // The bound file already has its executable mode at this point, so it appears under its final
    // name ready to run.
    if (problem.empty()) fs::rename(output + ".partial", output, error);
    if (!problem.empty() || error) {
        // This call overwrites `error`, so the message below is chosen by `problem` alone.
        fs::remove(output + ".partial", error);
        return fail(problem.empty() ? "cannot write " + output : problem);
    }
    return 0;
}

}  // namespace

// Handles the stand-alone modes, then parses, compiles, reports, and writes or runs the result.
// Each stage that fails returns its status before the next begins, so errors in the program leave
// no output behind.
int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h"))
        return help();
    // Recognised only as the sole argument; next to others, --lsp reaches parseOptions and is
    // refused as unknown.
    if (argc == 2 && std::string(argv[1]) == "--lsp") {
        // Has to come before any input or output on the standard streams. It ends their
        // coordination with C stdio, which this branch does not use.
        std::ios::sync_with_stdio(false);
        return lsp::runLanguageServer(std::cin, std::cout, runtimeBuiltins(), lsp::commandNotes());
    }
    Options options;
    if (auto problem = parseOptions(argc, argv, options)) return usage(*problem);

    fs::path input(options.input);
    // The compiler gets the bare file name and a reader for its folder, while messages get the
    // folder back in front. For `src/game.tb` these are `game.tb`, `src` and `src/`.
    std::string folder = input.parent_path().string();
    std::string shownFolder = folder.empty() ? "" : folder + "/";
    GeneratorOptions generator{options.debug, options.checks, options.native};
    bool makeModule = !options.checkOnly;
    Compilation compilation = compileProgram(input.filename().string(), folderReader(folder),
                                             runtimeBuiltins(), generator, makeModule);

    const FrontEndResult& frontEnd = compilation.frontEnd;
    // The JSON is printed whether or not there are errors, so a tool reading standard output can
    // tell from it that the check ran. Text reports go to standard error instead.
    if (options.json) {
        std::fputs(
            diagnosticsJson(frontEnd.diagnostics, frontEnd.program->sources, shownFolder).c_str(),
            stdout);
    } else {
        for (const Diagnostic& d : frontEnd.diagnostics)
            std::fputs(formatDiagnostic(d, frontEnd.program->sources, shownFolder).c_str(), stderr);
        if (!frontEnd.ok())
            std::fprintf(stderr, "%zu error%s\n", frontEnd.diagnostics.size(),
                         frontEnd.diagnostics.size() == 1 ? "" : "s");
    }
    // Stops before --emit-c as well, so a program with errors writes no C file.
    if (!frontEnd.ok()) return 1;
    // Comes before the test for an internal error, so the C can still be inspected when the back
    // end has refused it.
    if (!options.emitC.empty()) {
        const std::string& c = options.native ? compilation.nativeSource : compilation.cSource;
        if (options.emitC == "-") std::fputs(c.c_str(), stdout);
        else if (!writeFile(options.emitC, c)) return fail("cannot write " + options.emitC);
    }
    if (!compilation.internalError.empty())
        return fail("internal error: the back end refused the program:\n" +
                    compilation.internalError);
    // --check ends here, after the diagnostics and any --emit-c output.
    if (options.checkOnly) return 0;
    if (options.run) return runModule(artifact(compilation, options), options);
    return writeOutput(artifact(compilation, options), options);
}
