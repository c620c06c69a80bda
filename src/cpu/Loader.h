// The module loader: builds the table of link names from the Runtime's
// registry, places a module's blob in guest memory, and resolves and patches
// its fixups.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace trevok {

class Runtime;

// Link name ("_floadimage", "__trStrConst") -> guest address.
using LinkTable = std::map<std::string, uint32_t, std::less<>>;

// One full nextSymbol/symbolAddress pass; a later entry with the same link
// name replaces an earlier one.
LinkTable buildLinkTable(Runtime& runtime);

enum class LinkFailure {
    None,
    Unloadable,     // no module, a malformed one, or a symbol or field outside the blob
    MissingSymbol,  // an import that neither the module nor the runtime defines
};

struct LinkResult {
    uint32_t entry = 0;  // the blob's base: the program's entry
    LinkFailure failure = LinkFailure::None;
    std::string missingSymbol;
    // The module's own symbols ("score", "__MAIN") -> guest address, so a
    // host can find the program's globals.
    LinkTable symbols;

    bool ok() const { return failure == LinkFailure::None; }
    // "Unable to run Trevok Basic module" or "Can't find symbol: " + name.
    std::string message() const;
};

// Copies the blob of a module image into the guest arena (page-aligned, kept
// for the rest of the process) and links it. Nothing is patched outside the
// blob; on failure the blob is released.
LinkResult linkModule(std::span<const uint8_t> image, const LinkTable& table);

}  // namespace trevok
