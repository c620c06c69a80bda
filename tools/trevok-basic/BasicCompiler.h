// The compiler as a library: the runtime's commands as the front end's
// built-ins, a program's files from a folder, and the whole way from
// source to module image. trevok-basic and the tests use it.
#pragma once

#include "basic/CGenerator.h"
#include "basic/FrontEnd.h"

#include <cstdint>
#include <string>
#include <vector>

namespace trevok::basic {

// Every command of the runtime's registry, from its signature text.
BuiltinTable runtimeBuiltins();

// Reads program files relative to `folder`; refuses folders, devices and
// files over 1 GiB.
FileReader folderReader(const std::string& folder);

struct Compilation {
    FrontEndResult frontEnd;
    std::string cSource;          // empty when the front end found errors
    std::vector<uint8_t> module;  // empty when not asked for or not made
    // With GeneratorOptions::native: the host C and the native module, which
    // carries `module` (made from `cSource` as always).
    std::string nativeSource;
    std::vector<uint8_t> native;
    std::string internalError;    // set when the back end failed
    bool ok() const { return frontEnd.ok() && internalError.empty(); }
};

// Checks the program and, when it is sound, generates its C and (with
// `makeModule`) the module image, and with `options.native` the native
// module too.
Compilation compileProgram(const std::string& mainName, const FileReader& reader,
                           const BuiltinTable& builtins, const GeneratorOptions& options,
                           bool makeModule);

}  // namespace trevok::basic
