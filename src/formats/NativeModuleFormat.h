// The file of a native module: the program compiled for the host as an ELF
// shared object, carrying in sections of its own the x86-32 module built
// from the same program (its data image, relocations, imports and symbols
// are the program's data in both tiers) and the ABI it was built against.
// A bound executable carries the whole file as its resource kNativeModuleId.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace trevok::native {

constexpr char kModuleSection[] = ".trevok.module";
constexpr char kAbiSection[] = ".trevok.abi";
constexpr uint32_t kNativeModuleId = 1112;  // resource id in a bound executable

// The stamp of the runtime this tree builds: the native ABI's revision (the
// context the runner hands the program, the import table) and the runtime
// interface's version. A native module runs only under the same stamp.
std::string abiStamp();

// Whether the bytes are an ELF object with a native module's ABI section.
bool isNativeModule(std::span<const uint8_t> file);

struct NativeModuleImage {
    std::vector<uint8_t> module;  // the x86-32 module image
    std::string problem;          // empty when the file can be run here
};

// The module a native module carries, or why it cannot run under this
// runtime, to follow "the native module ": damaged sections, or built for
// another ABI (both stamps named).
NativeModuleImage readNativeModule(std::span<const uint8_t> file);

// The shared object with the module and this runtime's ABI stamp added;
// null when the object is not a well-formed 64-bit ELF file.
std::optional<std::vector<uint8_t>> makeNativeModule(std::span<const uint8_t> sharedObject,
                                                     std::span<const uint8_t> moduleImage);

}  // namespace trevok::native
