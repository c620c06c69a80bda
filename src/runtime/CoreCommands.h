// Commands of the runtime core: ending, stopping, errors, logging, hooks.
#pragma once

#include <cstdint>

namespace trevok {

struct trString;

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
