// Resources of an executable: a table in the section ".trevok.resources" of
// an ELF program (where strip keeps it), or appended to any other file. The
// table, found from a fixed trailer at its very end:
//
//   the resources' bytes, one after another
//   directory: per resource  uint32 type, uint32 id, uint64 offset, uint64 size
//   trailer (32 bytes):      "TRVKRSRC", uint64 program size,
//                            uint64 directory offset, uint32 count, uint32 version 1
//
// All numbers little-endian; offsets count from the start of the section
// (program size 0), or of the file when the table is appended.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace trevok::resources {

constexpr uint32_t kRcData = 10;      // RT_RCDATA
constexpr uint32_t kModuleId = 1111;  // the compiled program
// The section that marks the stand-alone runtime, the one file a module is bound into.
constexpr char kStubSection[] = ".trevok.stub";

struct Resource {
    uint32_t type = 0;
    uint32_t id = 0;
    std::vector<uint8_t> bytes;
};

// The resource's bytes, or null if the file has no such resource or its
// table is damaged.
std::optional<std::vector<uint8_t>> find(const std::string& file, uint32_t type, uint32_t id);

// The running executable's own file.
std::string ownExecutable();

// The file's bytes without any resource table (the program itself, as it
// was before its resources were written, unless a tool rewrote it since).
std::optional<std::vector<uint8_t>> programBytes(const std::string& file);

// Writes `program` with a table holding `list` (replacing any it had).
// Answers false if the output cannot be written.
bool write(const std::string& output, std::span<const uint8_t> program,
           std::span<const Resource> list);

}  // namespace trevok::resources
