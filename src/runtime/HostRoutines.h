// Routines that only host code (the native tier) calls: a code generator's
// shortcuts where a module calls an entry or two more. They stay out of the
// command registry, which holds what every module may import; the module that
// owns them adds them when it registers its entries.
#pragma once

#include "runtime/Handler.h"

#include <string_view>

namespace trevok {

struct HostRoutine {
    std::string_view linkName;
    const char* entryName;  // the command its errors are reported in
    Handler handler;
};

// Adds a routine (one already there under its link name is replaced). The
// routine must live as long as the process.
void registerHostRoutine(const HostRoutine& routine);

// The routine of a link name, or null.
const HostRoutine* findHostRoutine(std::string_view linkName);

}  // namespace trevok
