// From generated C to a module image: the module SDK's gcc with its flags,
// ld -r with libgcc, and the module tool's ELF conversion, each tool
// started with posix_spawn and an argument vector (never a shell) in a
// scratch folder that is removed afterwards.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace trevok::basic {

// The module image, or the text of what went wrong (an internal error: the
// front end has checked the program, so the C compiler must accept it).
std::variant<std::vector<uint8_t>, std::string> buildModule(const std::string& cSource);

// The native module (formats/NativeModuleFormat.h): the native tier's C
// compiled for the host over the data layout of `moduleImage`, the module
// built from the same program, which it carries.
std::variant<std::vector<uint8_t>, std::string> buildNativeModule(
    const std::string& nativeSource, std::span<const uint8_t> moduleImage);

}  // namespace trevok::basic
