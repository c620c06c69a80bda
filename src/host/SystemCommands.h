// System commands: window title, programs, waiting, clock, command line,
// properties, environment and periodic timers.
#pragma once

#include "runtime/CommandRegistry.h"

#include <cstdint>

namespace trevok {

struct trString;

void system_register(RegisterSymbolFn registerSymbol);

namespace cmd {
void AppTitle(trString* title, trString* closePrompt);
void ExecFile(trString* command);
void Delay(int32_t millisecs);
int32_t MilliSecs();
trString* CommandLine();
trString* SystemProperty(trString* property);
trString* GetEnv(trString* name);
void SetEnv(trString* name, trString* value);
int32_t CreateTimer(int32_t hertz);
int32_t WaitTimer(int32_t timer);
void FreeTimer(int32_t timer);
}  // namespace cmd

}  // namespace trevok
