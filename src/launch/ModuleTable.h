// The command modules in their fixed creation order, and the sequences that
// create them at the start of a run and close them at its end.
#pragma once

#include "runtime/CommandModule.h"

#include <span>

namespace trevok {

// basic, math, string, stream, sockets, filesystem, bank, graphics, input,
// audio, multiplay.
std::span<const CommandModule> standardModules();

// Creates modules in order, stopping at the first that fails; returns how
// many were created (all of them on success).
size_t createModules(std::span<const CommandModule> modules);
// Closes every module, last first.
void closeModules(std::span<const CommandModule> modules);

}  // namespace trevok
