// Data statements: a table of (kind, value) word pairs in the compiled
// module's data, read in sequence from a restore point.
#pragma once

#include "language/String.h"

#include <cstdint>

namespace trevok::cmd {

void trRestore(const uint32_t* entry);
int32_t trReadInt();
float trReadFloat();
trString* trReadStr();

}  // namespace trevok::cmd
