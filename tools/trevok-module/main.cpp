// trevok-module: makes, binds and shows compiled modules.
//
//   trevok-module from-elf [--allow-unknown-imports] OBJECT -o MODULE
//                                             module from an ELF32 i386 relocatable
//   trevok-module bind STUB MODULE -o EXE     copy of STUB with MODULE as resource 1111
//   trevok-module dump MODULE                 the module's records, readable
//   trevok-module extract EXE -o MODULE       the module a Windows or bound executable carries
//
// Wherever a MODULE is read, an executable carrying one (a Windows
// executable's resource RT_RCDATA 1111, or one made by bind) does as well.
#include "Binding.h"
#include "ElfModule.h"
#include "ImportCheck.h"
#include "formats/ModuleFormat.h"
#include "formats/ModuleSource.h"
#include "platform/os/FileRead.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using trevok::ModuleImage;
using trevok::ModuleRecord;

int usage() {
    std::fputs(
        "usage: trevok-module from-elf [--allow-unknown-imports] OBJECT -o MODULE\n"
        "       trevok-module bind STUB MODULE -o EXE\n"
        "       trevok-module dump MODULE\n"
        "       trevok-module extract EXE -o MODULE\n"
        "A MODULE may also be an executable that carries one: a Windows executable\n"
        "(its resource RT_RCDATA 1111) or an executable made by bind.\n",
        stderr);
    return 2;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "trevok-module: %s\n", message.c_str());
    return 1;
}

// The whole of an input file, or the one-line reason it is refused.
std::optional<std::vector<uint8_t>> readFile(const std::string& path, std::string& problem) {
    trevok::platform::InputFile file = trevok::platform::readInputFile(path);
    if (!file.ok) {
        problem = path + " " + file.problem;
        return std::nullopt;
    }
    return std::move(file.bytes);
}

// The module a file holds (a module file, or an executable carrying one),
// checked to be a well-formed image.
std::optional<std::vector<uint8_t>> readModule(const std::string& path, std::string& problem) {
    auto bytes = readFile(path, problem);
    if (!bytes) return std::nullopt;
    trevok::ModuleSource source = trevok::moduleSource(path, std::move(*bytes));
    if (!source.found()) {
        problem = path + ": " + source.problem;
        return std::nullopt;
    }
    if (!trevok::parseModuleImage(source.image)) {
        problem = path + ": " +
                  (source.holder == "the module " ? std::string("not a module")
                                                  : source.holder + "is damaged") +
                  " (truncated or malformed records)";
        return std::nullopt;
    }
    return std::move(source.image);
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file.flush());
}

// Every import is checked against the runtime's commands unless the module
// is meant for a host that registers more.
int fromElf(const std::string& objectPath, const std::string& output, bool checkImports) {
    std::string problem;
    auto object = readFile(objectPath, problem);
    if (!object) return fail(problem);
    auto converted = trevok::tools::moduleFromElf(*object);
    if (auto* message = std::get_if<std::string>(&converted))
        return fail(objectPath + ": " + *message);
    const ModuleImage& image = std::get<ModuleImage>(converted);
    if (checkImports) {
        auto unknown = trevok::tools::unknownImports(image);
        if (!unknown.empty()) {
            std::string text = trevok::tools::describeUnknownImports(unknown);
            text.pop_back();
            return fail(objectPath + ": " + text);
        }
    }
    if (!writeFile(output, trevok::serializeModuleImage(image)))
        return fail("cannot write " + output);
    return 0;
}

int bindModule(const std::string& stub, const std::string& modulePath, const std::string& output) {
    std::string problem;
    auto module = readModule(modulePath, problem);
    if (!module) return fail(problem);
    problem = trevok::tools::bindModule(stub, *module, output);
    return problem.empty() ? 0 : fail(problem);
}

void printRecords(const char* title, const std::vector<ModuleRecord>& records) {
    std::printf("%s: %zu\n", title, records.size());
    for (const ModuleRecord& record : records)
        std::printf("  %08x  %s\n", record.offset, record.name.c_str());
}

int dump(const std::string& modulePath) {
    std::string problem;
    auto bytes = readModule(modulePath, problem);
    if (!bytes) return fail(problem);
    auto image = trevok::parseModuleImage(*bytes);
    std::printf("blob: %zu bytes\n", image->blob.size());
    printRecords("defined symbols", image->defined);
    printRecords("relative fixups", image->relative);
    printRecords("absolute fixups", image->absolute);
    return 0;
}

int extract(const std::string& executable, const std::string& output) {
    std::string problem;
    auto module = readModule(executable, problem);
    if (!module) return fail(problem);
    if (!writeFile(output, *module)) return fail("cannot write " + output);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "from-elf" && args[2] == "-o")
        return fromElf(args[1], args[3], true);
    if (args.size() == 5 && args[0] == "from-elf" && args[1] == "--allow-unknown-imports" &&
        args[3] == "-o")
        return fromElf(args[2], args[4], false);
    if (args.size() == 5 && args[0] == "bind" && args[3] == "-o")
        return bindModule(args[1], args[2], args[4]);
    if (args.size() == 2 && args[0] == "dump") return dump(args[1]);
    if (args.size() == 4 && args[0] == "extract" && args[2] == "-o")
        return extract(args[1], args[3]);
    return usage();
}
