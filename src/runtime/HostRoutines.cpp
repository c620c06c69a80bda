/*
 * Keeps one process-wide list of pointers to host routines, searched by link name with the mutex
 * held during both registering and finding.
 */
#include "runtime/HostRoutines.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace trevok {

namespace {
// Process-wide, as the registry is; a handful of entries.
struct HostRoutineTable {
    std::mutex mutex;
    std::vector<const HostRoutine*> routines;
};

// Built on first use, so a registration made during another file's static initialisation still
// finds it constructed.
HostRoutineTable& table() {
    static HostRoutineTable instance;
    return instance;
}
}  // namespace

void registerHostRoutine(const HostRoutine& routine) {
    HostRoutineTable& t = table();
    std::lock_guard lock(t.mutex);
    auto same = std::find_if(t.routines.begin(), t.routines.end(),
                             [&](const HostRoutine* r) { return r->linkName == routine.linkName; });
    // Replacing in place keeps link names unique, so a search has one possible answer.
    if (same != t.routines.end()) *same = &routine;
    else t.routines.push_back(&routine);
}

const HostRoutine* findHostRoutine(std::string_view linkName) {
    HostRoutineTable& t = table();
    std::lock_guard lock(t.mutex);
    for (const HostRoutine* r : t.routines)
        if (r->linkName == linkName) return r;
    return nullptr;
}

}  // namespace trevok
