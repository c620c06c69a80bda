#include "Binding.h"

#include "formats/ElfFile.h"
#include "formats/ModuleFormat.h"
#include "formats/Resources.h"
#include "platform/os/FileRead.h"

#include <sys/stat.h>

#include <vector>

namespace trevok::tools {

namespace {

// Only the stand-alone runtime can run what is bound into it; any other
// file would make an executable that fails in some other way.
bool isRuntimeStub(std::span<const uint8_t> program) {
    auto sections = elf::sections(program);
    if (!sections) return false;
    for (const elf::Section& section : *sections)
        if (section.name == resources::kStubSection) return true;
    return false;
}

}  // namespace

std::string bindModule(const std::string& stub, std::span<const uint8_t> moduleImage,
                       const std::string& output) {
    if (std::string problem = platform::inputFileProblem(stub); !problem.empty())
        return stub + " " + problem;
    auto program = resources::programBytes(stub);
    if (!program) return "cannot read " + stub;
    if (!isRuntimeStub(*program))
        return stub +
               " is not the stand-alone Trevok runtime (bin/trevok): a module can only be bound "
               "into it";
    if (!parseModuleImage(moduleImage)) return "not a module";
    resources::Resource resource{resources::kRcData, resources::kModuleId,
                                 std::vector<uint8_t>(moduleImage.begin(), moduleImage.end())};
    if (!resources::write(output, *program, std::span(&resource, 1)))
        return "cannot write " + output;
    chmod(output.c_str(), 0755);
    return "";
}

}  // namespace trevok::tools
