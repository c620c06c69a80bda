// Resources of a Windows executable (PE32 or PE32+), as a program built for
// Windows carries its compiled module: the resource directory found through
// the optional header's data directory, walked type -> id -> first language,
// and the data's address mapped to the file through the section table.
//
// The file is untrusted: every offset and size is checked against the file
// (in 64 bits, so nothing wraps), the walk goes no deeper than the three
// levels of the tree and stops at a directory it has already visited.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace trevok::pe {

// True when the file starts as a Windows (or MS-DOS) executable does ("MZ");
// whether it is a well-formed PE file is findResource's question.
bool looksLikeExecutable(std::span<const uint8_t> file);

struct ResourceLookup {
    std::span<const uint8_t> bytes;  // into the file
    std::string problem;             // empty when found: why there is no such resource
    bool found() const { return problem.empty(); }
};

// The resource of that type and numeric id, in its first language.
ResourceLookup findResource(std::span<const uint8_t> file, uint32_t type, uint32_t id);

}  // namespace trevok::pe
