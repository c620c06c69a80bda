#include "Toolchain.h"

#include "ElfModule.h"
#include "ImportCheck.h"
#include "ToolchainConfig.h"
#include "formats/ModuleFormat.h"
#include "formats/NativeModuleFormat.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace trevok::basic {

namespace {

namespace fs = std::filesystem;

// A scratch folder of our own, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/trevok-basic-XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    bool ok() const { return !path_.empty(); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

std::string readText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool writeText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    return static_cast<bool>(file.flush());
}

// Runs a program with its output and errors going to `log`; "" when it
// exits with status 0, else what it said.
std::string run(const std::vector<std::string>& args, const std::string& log) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return "cannot start " + args[0];
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return "lost " + args[0];
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
    std::string said = readText(log);
    return args[0] + " failed" + (said.empty() ? "" : ":\n" + said);
}

bool isIdentifier(const std::string& name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// Where each symbol of the module's data lies in its blob: the native
// code's TR_G(symbol) is the blob's guest address plus that offset.
std::string dataLayout(const ModuleImage& image) {
    std::string out = "/* The x86-32 module's layout: each symbol's offset in its blob. */\n";
    for (const ModuleRecord& record : image.defined)
        if (isIdentifier(record.name))
            out += "#define TR_AT_" + record.name + " " + std::to_string(record.offset) + "u\n";
    return out;
}

}  // namespace

std::variant<std::vector<uint8_t>, std::string> buildNativeModule(
    const std::string& nativeSource, std::span<const uint8_t> moduleImage) {
    auto image = parseModuleImage(moduleImage);
    if (!image) return std::string("the module image made for the native module is unreadable");
    ScratchFolder scratch;
    if (!scratch.ok()) return std::string("cannot make a scratch folder");
    const std::string source = scratch.file("native.c"), object = scratch.file("native.so");
    const std::string log = scratch.file("log.txt");
    if (!writeText(source, dataLayout(*image) + nativeSource))
        return std::string("cannot write into the scratch folder");
    // The same arithmetic as the module's: integers wrap, float expressions
    // are rounded step by step in SSE single precision, and calls stay calls
    // (a recursion without end overflows the stack as the module's does).
    // Only the functions are visible (errors name them by dladdr); calls
    // inside the object stay direct.
    std::vector<std::string> args = {toolchain::kCompiler,
                                     "-O2",
                                     "-std=gnu11",
                                     "-fPIC",
                                     "-shared",
                                     "-fexceptions",
                                     "-fwrapv",
                                     "-ffp-contract=off",
                                     "-fvisibility=hidden",
                                     "-fno-semantic-interposition",
                                     "-fno-optimize-sibling-calls",
                                     "-Wl,-Bsymbolic",
                                     "-Wl,-z,noexecstack",
                                     "-w",
                                     source,
                                     "-o",
                                     object};
    if (std::string problem = run(args, log); !problem.empty()) return problem;
    std::string bytes = readText(object);
    auto native = native::makeNativeModule(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), moduleImage);
    if (!native) return std::string("the C compiler's shared object is not a 64-bit ELF file");
    return std::move(*native);
}

std::variant<std::vector<uint8_t>, std::string> buildModule(const std::string& cSource) {
    ScratchFolder scratch;
    if (!scratch.ok()) return std::string("cannot make a scratch folder");
    const std::string source = scratch.file("program.c"), object = scratch.file("program.o");
    const std::string combined = scratch.file("module.o"), log = scratch.file("log.txt");
    // The SDK's support routines go in with the program: one compiler run.
    if (!writeText(source, cSource + "\n" + toolchain::kSupportSource))
        return std::string("cannot write into the scratch folder");

    auto compile = [&](const std::string& in, const std::string& out) {
        std::vector<std::string> args = {toolchain::kCompiler};
        for (const char* flag : toolchain::kModuleFlags) args.emplace_back(flag);
        // Integers wrap and float expressions are rounded step by step, as
        // the language defines them; the front end has said all there is to say.
        for (const char* flag : {"-fwrapv", "-ffp-contract=off", "-w", "-c"})
            args.emplace_back(flag);
        args.insert(args.end(), {in, "-o", out});
        return run(args, log);
    };
    if (std::string problem = compile(source, object); !problem.empty()) return problem;
    std::string problem = run(
        {toolchain::kLinker, "-m", "elf_i386", "-r", "-o", combined, object, toolchain::kLibgcc},
        log);
    if (!problem.empty()) return problem;

    std::string bytes = readText(combined);
    auto converted = tools::moduleFromElf(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (auto* message = std::get_if<std::string>(&converted)) return *message;
    const ModuleImage& image = std::get<ModuleImage>(converted);
    auto unknown = tools::unknownImports(image);
    if (!unknown.empty()) return tools::describeUnknownImports(unknown);
    return serializeModuleImage(image);
}

}  // namespace trevok::basic
