#include "language/NumberText.h"

#include <locale.h>
#include <stdlib.h>

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace trevok {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view skipSpace(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    return text.substr(i);
}

// A float's exact value as decimal digits: value = d0.d1d2... x 10^exponent,
// with d0 non-zero. Floats are dyadic, so the expansion is finite (at most
// about 110 significant digits for the smallest subnormal).
struct ExactDecimal {
    std::string digits;
    int exponent = 0;
};

// Little-endian base-1e9 integer, just enough to scale a 24-bit mantissa.
class DecimalInteger {
public:
    explicit DecimalInteger(uint32_t value) {
        do {
            limbs_.push_back(value % kBase);
            value /= kBase;
        } while (value);
    }

    void multiply(uint32_t factor) {
        uint64_t carry = 0;
        for (uint32_t& limb : limbs_) {
            uint64_t product = uint64_t{limb} * factor + carry;
            limb = static_cast<uint32_t>(product % kBase);
            carry = product / kBase;
        }
        while (carry) {
            limbs_.push_back(static_cast<uint32_t>(carry % kBase));
            carry /= kBase;
        }
    }

    void multiplyByPower(uint32_t base, uint32_t chunk, int chunkExponent, int exponent) {
        for (; exponent >= chunkExponent; exponent -= chunkExponent) multiply(chunk);
        for (; exponent > 0; --exponent) multiply(base);
    }

    std::string toString() const {
        std::string text = std::to_string(limbs_.back());
        for (size_t i = limbs_.size() - 1; i-- > 0;) {
            std::string part = std::to_string(limbs_[i]);
            text.append(9 - part.size(), '0');
            text += part;
        }
        return text;
    }

private:
    static constexpr uint32_t kBase = 1'000'000'000;
    std::vector<uint32_t> limbs_;
};

// |value| for a finite non-zero float.
ExactDecimal exactDecimal(float value) {
    uint32_t bits = std::bit_cast<uint32_t>(value) & 0x7FFFFFFFu;
    uint32_t biased = bits >> 23;
    uint32_t mantissa = bits & 0x7FFFFFu;
    int binaryExponent;
    if (biased == 0) {
        binaryExponent = -149;
    } else {
        mantissa |= 0x800000u;
        binaryExponent = static_cast<int>(biased) - 150;
    }
    // value = mantissa x 2^binaryExponent
    DecimalInteger scaled(mantissa);
    int decimalShift = 0;
    if (binaryExponent >= 0) {
        scaled.multiplyByPower(2, 1u << 30, 30, binaryExponent);
    } else {
        // m x 2^-k = m x 5^k x 10^-k
        scaled.multiplyByPower(5, 1'220'703'125u, 13, -binaryExponent);
        decimalShift = binaryExponent;
    }
    ExactDecimal result;
    result.digits = scaled.toString();
    result.exponent = static_cast<int>(result.digits.size()) - 1 + decimalShift;
    while (result.digits.size() > 1 && result.digits.back() == '0') result.digits.pop_back();
    return result;
}

// The value rounded (halves away from zero) to a multiple of 10^-decimals,
// as the digits of that multiple. An empty text means zero.
std::string roundToDecimals(const ExactDecimal& value, int decimals) {
    int kept = value.exponent + decimals + 1;
    if (kept < 0) return {};
    std::string rounded;
    for (int i = 0; i < kept; ++i)
        rounded += i < static_cast<int>(value.digits.size()) ? value.digits[i] : '0';
    bool roundUp = kept < static_cast<int>(value.digits.size()) && value.digits[kept] >= '5';
    if (roundUp) {
        int i = static_cast<int>(rounded.size()) - 1;
        for (; i >= 0 && rounded[i] == '9'; --i) rounded[i] = '0';
        if (i >= 0) ++rounded[i];
        else rounded.insert(rounded.begin(), '1');
    }
    return rounded;
}

// Digits of a multiple of 10^-decimals written with a point (none when
// decimals is 0) and at least one integer digit.
std::string withPoint(std::string digits, int decimals) {
    if (static_cast<int>(digits.size()) < decimals + 1)
        digits.insert(0, decimals + 1 - digits.size(), '0');
    if (decimals > 0) digits.insert(digits.size() - decimals, 1, '.');
    return digits;
}

void trimFractionZeros(std::string& text) {
    if (text.find('.') == std::string::npos) return;
    while (text.back() == '0') text.pop_back();
}

std::string sevenSignificantDigits(const ExactDecimal& value) {
    if (value.exponent >= -1 && value.exponent <= 6) {
        int decimals = 6 - value.exponent;
        std::string text = withPoint(roundToDecimals(value, decimals), decimals);
        trimFractionZeros(text);
        return text;
    }
    int exponent = value.exponent;
    std::string digits = roundToDecimals(value, 6 - exponent);
    if (digits.size() > 7) {
        // Rounding carried into a new leading digit: 9.9999996 -> 1.000000e+1.
        digits.pop_back();
        ++exponent;
    }
    std::string text = digits.substr(0, 1) + "." + digits.substr(1);
    trimFractionZeros(text);
    text += exponent < 0 ? "e-" : "e+";
    std::string magnitude = std::to_string(std::abs(exponent));
    text.append(3 - magnitude.size(), '0');
    return text + magnitude;
}

}  // namespace

std::string intToText(int32_t value) {
    char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

int32_t textToInt(std::string_view text) {
    text = skipSpace(text);
    bool negative = false;
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint32_t value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) value = value * 10u + uint32_t(text[i] - '0');
    return static_cast<int32_t>(negative ? 0u - value : value);
}

float textToFloat(std::string_view text) {
    text = skipSpace(text);
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    size_t start = i;
    size_t digits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) ++digits;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && isDigit(text[i]); ++i) ++digits;
    }
    if (digits == 0) return 0.0f;
    // An exponent counts only when it has digits.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && isDigit(text[j])) {
            for (i = j; i < text.size() && isDigit(text[i]); ++i) {}
        }
    }
    // The prefix is validated above, so strtod sees only a plain decimal
    // number; the "C" locale fixes the decimal point. It also gives the
    // right overflow (infinity) and underflow (zero or subnormal) results.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    std::string number(text.substr(start, i - start));
    double value = strtod_l(number.c_str(), nullptr, cLocale);
    return static_cast<float>(negative ? -value : value);
}

std::string floatToText(float value) {
    if (std::isnan(value)) return "NAN";
    bool negative = std::signbit(value);
    std::string text;
    if (std::isinf(value)) {
        text = "INFINITY";
    } else if (value == 0.0f) {
        text = "0.000000";
    } else if (value >= std::bit_cast<float>(0x358637BDu) && value <= 9999999.0f) {
        text = withPoint(roundToDecimals(exactDecimal(value), 6), 6);
    } else {
        text = sevenSignificantDigits(exactDecimal(value));
    }
    return negative ? "-" + text : text;
}

int32_t truncateToInt(float value) {
    constexpr int32_t kIndefinite = std::numeric_limits<int32_t>::min();
    if (!(value > -2147483904.0f && value < 2147483648.0f)) return kIndefinite;
    return static_cast<int32_t>(value);
}

}  // namespace trevok
