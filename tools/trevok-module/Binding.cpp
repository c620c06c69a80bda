/*
 * Makes an executable by adding a module to a copy of the runtime as a resource. The two public
 * functions check that the image is of their kind and choose its resource id; bindResource then
 * checks the stub, writes the output and sets its mode. Failures travel back as text, with an
 * empty string for success.
 */
#include "Binding.h"

#include "formats/ElfFile.h"
#include "formats/ModuleFormat.h"
#include "formats/NativeModuleFormat.h"
#include "formats/Resources.h"
#include "platform/os/FileRead.h"

#include <sys/stat.h>

#include <vector>

namespace trevok::tools {

namespace {

// Only the stand-alone runtime can run what is bound into it; any other
// file would make an executable that fails in some other way.
bool isRuntimeStub(std::span<const uint8_t> program) {
    // A file whose ELF sections cannot be read counts as no runtime. Otherwise the marker
    // section's name decides.
    auto sections = elf::sections(program);
    if (!sections) return false;
    for (const elf::Section& section : *sections)
        if (section.name == resources::kStubSection) return true;
    return false;
}

// Writes the stub with `resource` as its one resource.
std::string bindResource(const std::string& stub, const resources::Resource& resource,
                         const std::string& output) {
    // Asked before reading, so that the message can give the specific reason.
    if (std::string problem = platform::inputFileProblem(stub); !problem.empty())
        return stub + " " + problem;
    auto program = resources::programBytes(stub);
    if (!program) return "cannot read " + stub;
    if (!isRuntimeStub(*program))
        return stub +
               " is not the stand-alone Trevok runtime (bin/trevok): a module can only be bound "
               "into it";
    // The span presents the single resource as a list of one.
    if (!resources::write(output, *program, std::span(&resource, 1)))
        return "cannot write " + output;
    // Without the execute bits the result could not be started as a program.
    chmod(output.c_str(), 0755);
    return "";
}

}  // namespace

std::string bindModule(const std::string& stub, std::span<const uint8_t> moduleImage,
                       const std::string& output) {
    // Checked before the stub is touched, so a bad image leaves `output` unwritten.
    if (!parseModuleImage(moduleImage)) return "not a module";
    return bindResource(stub,
                        {resources::kRcData, resources::kModuleId,
                         std::vector<uint8_t>(moduleImage.begin(), moduleImage.end())},
                        output);
}

std::string bindNativeModule(const std::string& stub, std::span<const uint8_t> nativeModule,
                             const std::string& output) {
    // The two kinds have different ids and separate checks, so an image passed to the wrong
    // function is refused here.
    if (!native::isNativeModule(nativeModule)) return "not a native module";
    return bindResource(stub,
                        {resources::kRcData, native::kNativeModuleId,
                         std::vector<uint8_t>(nativeModule.begin(), nativeModule.end())},
                        output);
}

}  // namespace trevok::tools
