// The string support routines that compiled code calls on its own. A string
// variable is a 32-bit guest word holding a string value or 0 (empty).
#pragma once

#include "language/String.h"

#include <cstdint>

namespace trevok::cmd {

trString* trStrLoad(const uint32_t* variable);
void trStrRelease(trString* s);
void trStrStore(uint32_t* variable, trString* s);
int32_t trStrCompare(trString* a, trString* b);
trString* trStrConcat(trString* a, trString* b);
int32_t trStrToInt(trString* s);
float trStrToFloat(trString* s);
trString* trStrFromInt(int32_t value);
trString* trStrFromFloat(float value);
trString* trStrConst(const char* text);

}  // namespace trevok::cmd
