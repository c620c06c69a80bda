// The math commands: trigonometry in degrees, roots, rounding, logarithms
// and the language's random generator. Results are rounded to single
// precision once, as the x87 unit does while a program runs.
#include "language/MathCommands.h"

#include "language/NumberText.h"

#include <bit>
#include <cmath>
#include <utility>

namespace trevok {

namespace {
// Bit patterns pin the exact single. Angles are scaled in single precision and only then widened
// for the library call.
const float kDegreesToRadians = std::bit_cast<float>(0x3C8EFA35u);  // 0.01745329238474369
const float kRadiansToDegrees = std::bit_cast<float>(0x42652EE1u);  // 57.295780181884766
constexpr int32_t kDefaultSeed = 0x1234;

// The generator's state: never 0, set at every run's start.
int32_t randomState = kDefaultSeed;

// One step of the multiplicative congruential generator (modulus 2^31-1,
// multiplier 48271, split to avoid overflow); its value lies in (0, 1).
float randomStep() {
    // 44488 and 3399 are the quotient and remainder of 2147483647 / 48271, so both products below
    // fit in 32 bits. From the default state 4660, hi is 0 and lo is 4660, giving 224942860.
    int32_t hi = randomState / 44488;
    int32_t lo = randomState % 44488;
    randomState = 48271 * lo - 3399 * hi;
    if (randomState < 0) randomState += 2147483647;
    // Only the low 16 bits are used; the added half step keeps 0 and 1 out. State 224942860 has
    // low bits 23308, giving about 0.35566.
    return static_cast<float>(randomState & 0xFFFF) / 65536.0f + 1.0f / 131072.0f;
}

float single(double value) { return static_cast<float>(value); }
double wide(float value) { return static_cast<double>(value); }
}  // namespace

namespace cmd {

float Sin(float degrees) { return single(std::sin(wide(degrees * kDegreesToRadians))); }
float Cos(float degrees) { return single(std::cos(wide(degrees * kDegreesToRadians))); }
float Tan(float degrees) { return single(std::tan(wide(degrees * kDegreesToRadians))); }
// Arguments outside -1 to 1 give NaN, here and in ACos.
float ASin(float x) { return single(std::asin(wide(x))) * kRadiansToDegrees; }
float ACos(float x) { return single(std::acos(wide(x))) * kRadiansToDegrees; }
float ATan(float x) { return single(std::atan2(wide(x), 1.0)) * kRadiansToDegrees; }
float ATan2(float y, float x) { return single(std::atan2(wide(y), wide(x))) * kRadiansToDegrees; }
float Sqr(float x) { return std::sqrt(x); }
float Floor(float x) { return std::floor(x); }
float Ceil(float x) { return std::ceil(x); }
float Exp(float x) { return single(std::exp(wide(x))); }
// Zero gives minus infinity and a negative argument NaN, as in Log10.
float Log(float x) { return single(std::log2(wide(x)) * std::log(2.0)); }
float Log10(float x) { return single(std::log2(wide(x)) * std::log10(2.0)); }

// The bounds may come in either order: Rnd(1, 0) is 1 - r, still between 0 and 1.
float Rnd(float from, float to) { return from + (to - from) * randomStep(); }

int32_t Rand(int32_t from, int32_t to) {
    // Both ends are included, and reversed bounds are swapped, so Rand(6, 1) draws from 1 to 6.
    if (to < from) std::swap(from, to);
    auto n = static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from) + 1u);
    float r = randomStep();
    // With n = 6 and r = 0.35566 the product is about 2.13, so the offset is 2 and Rand(1, 6)
    // returns 3.
    int32_t offset = truncateToInt(single(static_cast<double>(r) * n));
    return static_cast<int32_t>(static_cast<uint32_t>(from) + static_cast<uint32_t>(offset));
}

void SeedRnd(int32_t seed) {
    // Seeds that differ only above the low 16 bits start the same sequence.
    randomState = seed & 0xFFFF;
    // A zero state would stay zero at every step, so seeds such as 0 and 65536 become 1.
    if (randomState == 0) randomState = 1;
}

}  // namespace cmd

int32_t randomGeneratorState() { return randomState; }

void math_register(RegisterSymbolFn reg) {
    reg("#Sin#degrees", handler<&cmd::Sin>());
    reg("#Cos#degrees", handler<&cmd::Cos>());
    reg("#Tan#degrees", handler<&cmd::Tan>());
    reg("#ASin#float", handler<&cmd::ASin>());
    reg("#ACos#float", handler<&cmd::ACos>());
    reg("#ATan#float", handler<&cmd::ATan>());
    reg("#ATan2#floata#floatb", handler<&cmd::ATan2>());
    reg("#Sqr#float", handler<&cmd::Sqr>());
    reg("#Floor#float", handler<&cmd::Floor>());
    reg("#Ceil#float", handler<&cmd::Ceil>());
    reg("#Exp#float", handler<&cmd::Exp>());
    reg("#Log#float", handler<&cmd::Log>());
    reg("#Log10#float", handler<&cmd::Log10>());
    reg("#Rnd#from#to=0", handler<&cmd::Rnd>());
    reg("%Rand%from%to=1", handler<&cmd::Rand>());
    reg("SeedRnd%seed", handler<&cmd::SeedRnd>());
}

bool math_create() {
    // Each run repeats the same sequence unless the program calls SeedRnd.
    randomState = kDefaultSeed;
    return true;
}

CommandModule mathModule() { return plainModule("math", math_register, math_create); }

}  // namespace trevok
