// Features whose library is loaded when first needed: a library that cannot
// be loaded ends the program with a runtime error that names it.
#pragma once

#include "platform/os/SharedLibrary.h"
#include "runtime/Errors.h"

namespace trevok {

template <typename Use>
auto withNeededLibrary(Use&& use) -> decltype(use()) {
    try {
        return use();
    } catch (const platform::LibraryUnavailable& missing) {
        raise(missing.text);
    }
}

}  // namespace trevok
