// A command module: the commands it registers, and what a run makes of it at
// its start and end. Most modules keep one object as their part of the run
// (`partModule`); the rest say what they do (`plainModule`).
#pragma once

#include "runtime/CommandRegistry.h"
#include "runtime/Run.h"

#include <string>

namespace trevok {

struct CommandModule {
    const char* name;  // "graphics"
    void (*registerSymbols)(RegisterSymbolFn);
    bool (*create)();  // false: the run does not start
    bool (*close)();

    // What the run reports when `create` fails.
    std::string failureText() const { return std::string(name) + "_create failed"; }
};

namespace module_detail {
inline bool nothingToDo() { return true; }

template <typename Part>
bool createPart() {
    Run* run = Run::current();
    return run && run->emplace<Part>() != nullptr;
}

template <typename Part>
bool closePart() {
    if (Run* run = Run::current()) run->close<Part>();
    return true;
}
}  // namespace module_detail

// A module whose part of the run is one default-made `Part`, made when the
// run starts (no run, no module) and destroyed when it ends: what must be
// released in order goes in Part's destructor.
template <typename Part>
constexpr CommandModule partModule(const char* name, void (*registerSymbols)(RegisterSymbolFn)) {
    return {name, registerSymbols, &module_detail::createPart<Part>,
            &module_detail::closePart<Part>};
}

// A module that makes and closes what it needs itself, or nothing.
constexpr CommandModule plainModule(const char* name, void (*registerSymbols)(RegisterSymbolFn),
                                    bool (*create)() = &module_detail::nothingToDo,
                                    bool (*close)() = &module_detail::nothingToDo) {
    return {name, registerSymbols, create, close};
}

}  // namespace trevok
