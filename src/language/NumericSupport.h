// The integer and float helpers that compiled code calls for absolute value,
// sign, remainder and power.
#pragma once

#include <cstdint>

namespace trevok::cmd {

int32_t trAbs(int32_t a);
int32_t trSgn(int32_t a);
int32_t trMod(int32_t a, int32_t b);
float trFAbs(float x);
float trFSgn(float x);
float trFMod(float a, float b);
float trFPow(float a, float b);

}  // namespace trevok::cmd
