#include "EntryPoint.h"

#include "cpu/Loader.h"
#include "cpu/NativeProgram.h"
#include "formats/ModuleSource.h"
#include "formats/NativeModuleFormat.h"
#include "formats/Resources.h"
#include "launch/StandaloneDebugger.h"
#include "platform/os/EndSignals.h"
#include "platform/os/FileRead.h"
#include "platform/window/MessageBox.h"
#include "replay/ReplayDirector.h"
#include "runtime/CommandLine.h"
#include "trevok/runtime.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trevok {

namespace {

// The process command line as one text, the program path quoted, so that
// the arguments are cut from it by the same rule everywhere.
std::string wholeCommandLine(int argc, char** argv) {
    std::string line = "\"" + std::string(argc > 0 ? argv[0] : "") + "\"";
    for (int i = 1; i < argc; ++i) line += " " + std::string(argv[i]);
    return line;
}

void showLinkFailure(const std::string& text) {
    platform::showMessageBox("Error", text, platform::BoxButtons::Ok, platform::BoxIcon::Error);
}

// The module of a program named on the command line (`trevok GAME.EXE`):
// what the runtime with no module of its own runs. Null, with the file and
// the reason on standard error, when the file holds none.
std::optional<ModuleSource> namedModule(const std::string& path) {
    platform::InputFile file = platform::readInputFile(path);
    if (!file.ok) {
        std::fprintf(stderr, "%s %s\n", path.c_str(), file.problem.c_str());
        return std::nullopt;
    }
    ModuleSource source = moduleSource(path, std::move(file.bytes));
    if (!source.found()) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), source.problem.c_str());
        return std::nullopt;
    }
    return source;
}

// The module bound into this executable: a module, or a native module
// with the module it carries. Null when none is bound (or a native one was
// built for another runtime: said on standard error).
std::optional<ModuleSource> ownModule() {
    const std::string self = resources::ownExecutable();
    if (auto image = resources::find(self, resources::kRcData, resources::kModuleId))
        return ModuleSource{std::move(*image), {}, {}, {}};
    auto native = resources::find(self, resources::kRcData, native::kNativeModuleId);
    if (!native) return std::nullopt;
    native::NativeModuleImage read = native::readNativeModule(*native);
    if (!read.problem.empty()) {
        std::fprintf(stderr, "the native module bound into %s %s\n", self.c_str(),
                     read.problem.c_str());
        return std::nullopt;
    }
    return ModuleSource{std::move(read.module), {}, {}, std::move(*native)};
}

}  // namespace

int standaloneMain(int argc, char** argv) {
    // Before any thread starts, so that every thread leaves these signals
    // to the watcher.
    platform::EndSignals endSignals([] { runtimeGetRuntime()->requestEnd(); });
    Runtime& runtime = *runtimeGetRuntime();
    runtime.setInstance(nullptr);

    LinkTable table = buildLinkTable(runtime);
    std::optional<ModuleSource> source = ownModule();
    // The runtime alone runs the program named first, with the rest as its
    // command line.
    const bool hosting = !source && argc > 1;
    if (hosting) source = namedModule(argv[1]);
    LinkResult linked =
        source ? linkModule(source->image, table) : LinkResult{0, LinkFailure::Unloadable, {}, {}};
    if (!linked.ok()) {
        showLinkFailure(linked.message());
        return linked.failure == LinkFailure::MissingSymbol ? 0 : -1;
    }
    if (!source->native.empty()) {
        if (std::string problem = loadNativeProgram(source->native, linked.entry, table);
            !problem.empty()) {
            showLinkFailure(problem);
            return problem.starts_with("Can't find symbol") ? 0 : -1;
        }
    }

    std::string arguments = hosting ? argumentsOf(wholeCommandLine(argc - 1, argv + 1))
                                    : argumentsOf(wholeCommandLine(argc, argv));
    // The command line is the program's own, so recording is asked for
    // through the environment.
    std::unique_ptr<replay::ReplayDirector> recording;
    if (const char* path = std::getenv("TREVOK_RECORD"); path && *path) {
        std::string failure;
        recording = replay::startRecording(path, arguments, &failure);
        if (!recording) std::fprintf(stderr, "TREVOK_RECORD: %s\n", failure.c_str());
    }
    StandaloneDebugger debugger;
    runtime.runProgram(linked.entry, arguments.c_str(), &debugger, false, 0);
    recording.reset();
    runtime.closeRuntime();
    return 0;
}

}  // namespace trevok
