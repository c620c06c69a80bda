// Resources of an executable: a table appended to the file, found from a
// fixed trailer at its very end. The layout after the program's own bytes:
//
//   the resources' bytes, one after another
//   directory: per resource  uint32 type, uint32 id, uint64 offset, uint64 size
//   trailer (32 bytes):      "TRVKRSRC", uint64 program size,
//                            uint64 directory offset, uint32 count, uint32 version 1
//
// All numbers little-endian; offsets count from the start of the file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace trevok::resources {

constexpr uint32_t kRcData = 10;       // RT_RCDATA
constexpr uint32_t kModuleId = 1111;   // the compiled program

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

// The file's bytes without any resource table (the program itself).
std::optional<std::vector<uint8_t>> programBytes(const std::string& file);

// Writes `program` followed by a table holding `list`. Answers false if the
// output cannot be written.
bool write(const std::string& output, std::span<const uint8_t> program,
           std::span<const Resource> list);

}  // namespace trevok::resources
