// A module file read and linked into the runtime, with the symbols it
// defines, for hosts that run it and look at its globals.
#pragma once

#include "cpu/Loader.h"

#include <optional>
#include <string>

namespace trevok::replay {

struct LoadedModule {
    uint32_t entry = 0;
    LinkTable symbols;
};

// A module file, or an executable bound with one. Null with *failure set
// when the module cannot be run: "Can't find symbol: NAME", or the path and
// why ("game.o: an ELF object, not a module (...)", "x.tbm: truncated: ...",
// "levels: a folder, not a module file").
std::optional<LoadedModule> loadModuleFile(const std::string& path, std::string* failure);
// The same against a link table made once, for a host that loads many.
std::optional<LoadedModule> loadModuleFile(const std::string& path, const LinkTable& table,
                                           std::string* failure);

}  // namespace trevok::replay
