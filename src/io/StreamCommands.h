// The stream command module.
#pragma once

#include "runtime/CommandModule.h"

#include <cstdint>

namespace trevok {

struct trString;

// The readers of outside data, which the fuzz target drives directly, and
// the writers that make its seeds.
namespace cmd {
int32_t Eof(uint32_t stream);
trString* ReadString(uint32_t stream);
trString* ReadLine(uint32_t stream);
void WriteString(uint32_t stream, trString* string);
void WriteLine(uint32_t stream, trString* string);
}  // namespace cmd

// The "stream" module: its commands, and its creation and closing in a run.
CommandModule streamModule();

}  // namespace trevok
