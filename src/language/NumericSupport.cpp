#include "language/NumericSupport.h"

#include "runtime/Errors.h"

#include <cmath>
#include <limits>

namespace trevok::cmd {

int32_t trAbs(int32_t a) {
    // The smallest integer has no positive counterpart and stays as it is.
    return a < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(a)) : a;
}

int32_t trSgn(int32_t a) { return (a > 0) - (a < 0); }

int32_t trMod(int32_t a, int32_t b) {
    if (b == 0) raise("Integer divide by zero");
    // The remainder of the smallest integer by -1 is 0; the native division
    // would trap instead.
    if (b == -1) return 0;
    return a % b;
}

float trFAbs(float x) { return x >= 0.0f ? x : -x; }

float trFSgn(float x) { return x > 0.0f ? 1.0f : x == 0.0f ? 0.0f : -1.0f; }

float trFMod(float a, float b) { return std::fmod(a, b); }

// Computed wide and rounded once, as the x87 unit does at single precision.
float trFPow(float a, float b) {
    return static_cast<float>(std::pow(static_cast<double>(a), static_cast<double>(b)));
}

}  // namespace trevok::cmd
