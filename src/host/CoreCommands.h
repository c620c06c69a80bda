// Commands of the runtime core: ending, stopping, errors, logging, hooks.
#pragma once

#include "runtime/CommandRegistry.h"

#include <cstdint>

namespace trevok {

struct trString;

// The entries the runtime core registers itself, before any module (the
// system commands among them).
void core_register(RegisterSymbolFn registerSymbol);

namespace cmd {
void End();
void Stop();
void RuntimeError(trString* message);
void DebugLog(trString* text);
void trDebugStmt(int32_t a, int32_t b);
void trDebugEnter(int32_t a, int32_t b, int32_t c);
void trDebugLeave();
}  // namespace cmd

}  // namespace trevok
