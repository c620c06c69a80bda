// The emulator's library (Unicorn), loaded the first time a module needs
// it: native programs and the tools never load it, and its relocations (tens
// of thousands of symbols) stay out of their start-up. Inside src/cpu only:
// it is the one folder that sees Unicorn.
#pragma once

#include "platform/os/SharedLibrary.h"

#include <unicorn/unicorn.h>

namespace trevok {

struct EmulatorLibrary {
    platform::SharedLibrary library{"Compiled modules", TREVOK_UNICORN_LIBRARY,
                                    platform::SharedLibrary::Binding::OwnFirst};
    TREVOK_LIBRARY_FUNCTION(library, uc_open);
    TREVOK_LIBRARY_FUNCTION(library, uc_close);
    TREVOK_LIBRARY_FUNCTION(library, uc_emu_start);
    TREVOK_LIBRARY_FUNCTION(library, uc_emu_stop);
    TREVOK_LIBRARY_FUNCTION(library, uc_hook_add);
    TREVOK_LIBRARY_FUNCTION(library, uc_mem_map_ptr);
    TREVOK_LIBRARY_FUNCTION(library, uc_reg_read);
    TREVOK_LIBRARY_FUNCTION(library, uc_reg_write);
};

// The library's functions, loading it on first use; throws
// platform::LibraryUnavailable while it cannot be loaded.
inline const EmulatorLibrary& emulator() { return platform::libraryTable<EmulatorLibrary>(); }

}  // namespace trevok
