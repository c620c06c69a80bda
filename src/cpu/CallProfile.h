// Where a run's time goes, for benchmarks: while a profile is installed the
// executor times every call of a native handler and charges it to that
// handler (keyed by its native function, Handler::native). Without one, a
// call pays a single test.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace trevok {

struct CallProfile {
    struct Charge {
        uint64_t calls = 0;
        uint64_t nanoseconds = 0;
    };
    std::unordered_map<const void*, Charge> handlers;

    // The profile runs started from now on charge; null for none.
    static void install(CallProfile* profile);
    static CallProfile* installed();
};

}  // namespace trevok
