// The import check of from-elf: every name a module imports must be a link
// name of the runtime's registry. Catching a misspelt command here, with
// the names it was probably meant to be, beats "Can't find symbol" at load
// time, one name per run.
#pragma once

#include "formats/ModuleFormat.h"

#include <string>
#include <vector>

namespace trevok::tools {

struct UnknownImport {
    std::string name;                      // as the module imports it ("_fkeydwn")
    std::vector<std::string> suggestions;  // closest entries by their C names ("KeyDown")
};

// An import (a fixup name the module does not define) and what answers it.
struct Import {
    std::string name;       // "_floadimage"
    std::string signature;  // of the entry it links to ("%LoadImage$bmpfile"); empty: none
    std::vector<std::string> suggestions;  // when none: the closest entries, as for UnknownImport
};

// Every import, in the order it first appears.
std::vector<Import> imports(const ModuleImage& image);

// The imports (fixup names the module does not define) that no registered
// command or support routine answers, in the order they first appear.
std::vector<UnknownImport> unknownImports(const ModuleImage& image);

// "2 imports are not runtime commands:\n  _fkeydwn: did you mean KeyDown?\n..."
std::string describeUnknownImports(const std::vector<UnknownImport>& unknown);

}  // namespace trevok::tools
