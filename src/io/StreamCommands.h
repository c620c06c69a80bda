// The stream command module: registration, creation at the start of a run and
// closing at its end.
#pragma once

#include "runtime/CommandRegistry.h"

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

void stream_register(RegisterSymbolFn registerSymbol);
bool stream_create();
bool stream_close();

}  // namespace trevok
