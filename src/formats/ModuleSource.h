// Where a file keeps its module: a module file itself, an executable bound
// with one (its resource table), a Windows executable (its resource
// RT_RCDATA 1111), or a native module (formats/NativeModuleFormat.h). The
// tools and the loaders take a module from any of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trevok {

struct ModuleSource {
    std::vector<uint8_t> image;  // the module's bytes
    // How messages about the module name it: "the module ", "the module bound
    // into it ", "the module in it " (a Windows executable); ends in a blank.
    std::string holder;
    // Empty, or why the file holds no module ("an ELF object, not a module
    // (...)", "damaged Windows executable: ..."); the image is then empty.
    std::string problem;
    // A native module (the file itself or the one bound into it): the whole
    // shared object; `image` is then the x86-32 module it carries.
    std::vector<uint8_t> native;
    bool found() const { return problem.empty(); }
};

// The module in the file at `path`, whose bytes are `file`.
ModuleSource moduleSource(const std::string& path, std::vector<uint8_t> file);

}  // namespace trevok
