// Binding a module into a copy of the stand-alone runtime (bin/trevok), as
// its resource 1111: what `trevok-module bind` and `trevok-basic -o` make.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace trevok::tools {

// Writes `output` (mode 0755): the stub with the module image as its
// resource. "" on success, else the reason, naming the file at fault.
std::string bindModule(const std::string& stub, std::span<const uint8_t> moduleImage,
                       const std::string& output);
// The same with a native module (formats/NativeModuleFormat.h), as the
// resource kNativeModuleId.
std::string bindNativeModule(const std::string& stub, std::span<const uint8_t> nativeModule,
                             const std::string& output);

}  // namespace trevok::tools
