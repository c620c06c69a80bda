// The language's number formatting and parsing. These texts are what a
// program prints, so every rule here is visible output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trevok {

// Decimal digits with a leading "-" for negative values.
std::string intToText(int32_t value);

// Leading white space, an optional sign, then digits up to the first
// non-digit; accumulated modulo 2^32. No digits give 0.
int32_t textToInt(std::string_view text);

// Leading white space, then the longest decimal number prefix (sign, digits,
// optional point, optional exponent), computed in double and rounded to
// single. No number gives 0.
float textToFloat(std::string_view text);

// The float form: "NAN", "INFINITY", a six-decimal fixed form for values
// from 0.000001 to 9999999, seven significant digits otherwise.
std::string floatToText(float value);

// Float to integer the way the processor truncates: toward zero, and the
// integer indefinite value 0x80000000 for NaN and values out of range.
int32_t truncateToInt(float value);

}  // namespace trevok
