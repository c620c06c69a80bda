// The command modules in their fixed creation order, and the sequences that
// create them at the start of a run and close them at its end.
#pragma once

#include "runtime/CommandRegistry.h"

#include <span>
#include <string>

namespace trevok {

struct CommandModule {
    const char* name;
    void (*registerSymbols)(RegisterSymbolFn);
    bool (*create)();
    bool (*close)();
    const char* failureText;  // "graphics_create failed"
};

// basic, math, string, stream, sockets, filesystem, bank, graphics, input,
// audio, multiplay.
std::span<const CommandModule> standardModules();

// Creates modules in order, stopping at the first that fails; returns how
// many were created (all of them on success).
size_t createModules(std::span<const CommandModule> modules);
// Closes every module, last first.
void closeModules(std::span<const CommandModule> modules);

}  // namespace trevok
