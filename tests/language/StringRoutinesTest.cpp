/*
 * Calls the string routines by name, one at a time, and checks their text, their numbers and who
 * owns each string. Strings cross a call as 32-bit values made by str; a routine that is handed
 * one uses it up, and takeText reads a result and gives it up. That is why the live count can
 * return to zero without explicit releases. Floats travel as raw words, packed by word and
 * unpacked by asFloat.
 */
#include "GuestCalls.h"

#include "language/NumberText.h"
#include "language/TrackedBlocks.h"

#include <cmath>
#include <limits>

namespace trevok::testing {
namespace {

using StringRoutines = LanguageTest;

TEST_F(StringRoutines, FloatTextFollowsTheProgramFormat) {
    const float inf = std::numeric_limits<float>::infinity();
    // The sign picks the layout. 1.5 gets six decimals, while -1.5 gets up to seven significant
    // digits with trailing zeros cut: -2 keeps a bare point, and -1234567 has no digit left to
    // need one. -0.0 is laid out like the positive values. Exponents start at 1e7 on the large
    // side; on the small side -0.05 already has one, but a positive value only below 0x358637BD,
    // whose lower neighbour is 0x358637BC.
    const std::pair<float, const char*> cases[] = {
        {1.5f, "1.500000"},
        {0.1f, "0.100000"},
        {0.000001f, "0.000001"},
        {0.9999999f, "1.000000"},
        {3.0f, "3.000000"},
        {0.0f, "0.000000"},
        {-0.0f, "-0.000000"},
        {-1.5f, "-1.5"},
        {-2.0f, "-2."},
        {-3.0f, "-3."},
        {-100.0f, "-100."},
        {-0.25f, "-0.25"},
        {-0.05f, "-5.e-002"},
        {1.5e7f, "1.5e+007"},
        {1e7f, "1.e+007"},
        {1e-7f, "1.e-007"},
        {inf, "INFINITY"},
        {-inf, "-INFINITY"},
        {std::nanf(""), "NAN"},
        {-std::nanf(""), "NAN"},
        // Exact ties round away from zero: 1/128 = 0.0078125.
        {0.0078125f, "0.007813"},
        {9999999.0f, "9999999.000000"},
        {-1234567.0f, "-1234567"},
        {-123456.7f, "-123456.7"},
        {0.5f, "0.500000"},
        // Seven digits of the exact value, with a carry into a new digit.
        {99999996.0f, "1.e+008"},
        {std::bit_cast<float>(0x358637BDu), "0.000001"},
        {std::bit_cast<float>(0x358637BCu), "9.999999e-007"},
        {std::bit_cast<float>(1u), "1.401298e-045"},
        {3.4028235e38f, "3.402823e+038"},
        {-0.99999994f, "-0.9999999"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(takeText(call("__trStrFromFloat", {word(value)})), text) << value;
    }
}

TEST_F(StringRoutines, IntegerTextAndParsing) {
    // The lowest int has no positive counterpart in 32 bits, so it is the value that simple
    // negation before printing would get wrong.
    EXPECT_EQ(takeText(call("__trStrFromInt", {word(int32_t{-2147483647 - 1})})), "-2147483648");
    EXPECT_EQ(takeText(call("__trStrFromInt", {word(0)})), "0");
    EXPECT_EQ(takeText(call("__trStrFromInt", {word(1234)})), "1234");

    // A sign counts only with digits straight after it, so "- 5" is 0. Large values wrap in 32
    // bits: 4294967297 is 2^32 + 1 and reads as 1.
    const std::pair<const char*, int32_t> cases[] = {
        {" -42xyz", -42}, {"x1", 0},  {"12abc", 12},     {"\t\n\v\f\r+7", 7},
        {"-", 0},         {"", 0},    {"4294967297", 1}, {"2147483648", -2147483647 - 1},
        {"- 5", 0},       {"007", 7},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(static_cast<int32_t>(call("__trStrToInt", {str(text)})), value) << text;
    }
}

TEST_F(StringRoutines, FloatParsingTakesTheLongestDecimalPrefix) {
    // An exponent counts only when it has digits, so "1e+" is 1, and "0x10" stops after its
    // leading 0.
    const std::pair<const char*, float> cases[] = {
        {" 1.5e2", 150.0f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"1e", 1.0f},
        {"1e+", 1.0f},
        {"-2.5E-1x", -0.25f},
        {"abc", 0.0f},
        {"+3", 3.0f},
        {"0.1", 0.1f},
        {".", 0.0f},
        {"1e-400", 0.0f},
        {"3,5", 3.0f},
        {"1e400", std::numeric_limits<float>::infinity()},
        {"inf", 0.0f},
        {"0x10", 0.0f},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(asFloat(call("__trStrToFloat", {str(text)})), value) << text;
    }
    // Texts without a number must have been released as well.
    EXPECT_EQ(liveStringCount(), 0u);
}

TEST_F(StringRoutines, CompareIsUnsignedBytewiseAndReleasesBoth) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"abc", "abd", -1}, {"ab", "abc", -1}, {"abc", "ab", 1},
        {"", "", 0},        {"\xE9", "z", 1},  {"same", "same", 0},
    };
    for (const Case& c : cases) {
        // Only the sign is compared here. 0xE9 ranks above 'z' (0x7A) as an unsigned byte; as a
        // signed char it would be negative and rank below.
        auto result = static_cast<int32_t>(call("__trStrCompare", {str(c.a), str(c.b)}));
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }
    // Pins the exact result, which the sign check above leaves open.
    EXPECT_EQ(static_cast<int32_t>(call("__trStrCompare", {str("ab"), str("abc")})), -1);
    EXPECT_EQ(liveStringCount(), 0u);
}

TEST_F(StringRoutines, VariablesOwnWhatIsStoredAndLoadsCopy) {
    GuestData data;
    uint32_t* variable = data.words({0});

    // A variable holding 0 still loads as a counted string of its own, which the caller has to
    // give up.
    uint32_t empty = call("__trStrLoad", {word(variable)});
    EXPECT_EQ(liveStringCount(), 1u);
    EXPECT_EQ(takeText(empty), "");

    const char* constant = data.text("hello");
    call("__trStrStore", {word(variable), call("__trStrConst", {word(constant)})});
    uint32_t copy = call("__trStrLoad", {word(variable)});
    EXPECT_NE(copy, *variable);
    EXPECT_EQ(liveStringCount(), 2u);

    // Storing over a held string releases the old one.
    call("__trStrStore", {word(variable), call("__trStrConcat", {copy, str(" world")})});
    EXPECT_EQ(liveStringCount(), 1u);
    EXPECT_EQ(stringView(asString(*variable)), "hello world");

    // Storing 0 releases the held string, and releasing 0 does nothing.
    call("__trStrStore", {word(variable), 0});
    call("__trStrRelease", {0});
    EXPECT_EQ(liveStringCount(), 0u);
}

TEST_F(StringRoutines, ConcatAppendsInPlaceAndKeepsBinaryBytes) {
    uint32_t a = str(std::string_view("a\0b", 3));
    uint32_t result = call("__trStrConcat", {a, str(std::string_view("\0\xFF", 2))});
    // The left string is extended and returned under the same value, so releasing both a and
    // result would release one string twice.
    EXPECT_EQ(result, a);
    EXPECT_EQ(takeText(result), std::string("a\0b\0\xFF", 5));
    EXPECT_EQ(liveStringCount(), 0u);
}

// The records live on the host: compiled code sees only values, none of
// which is an address of host memory.
TEST_F(StringRoutines, PoolGrowsByBlocksOutsideTheGuestArenaAndCloseFreesAll) {
    std::vector<uint32_t> strings;
    // 512 strings exactly fill the first block; the next one opens a second.
    for (int i = 0; i < 512; ++i) strings.push_back(call("__trStrFromInt", {word(i)}));
    EXPECT_EQ(stringBlockCount(), 1u);
    strings.push_back(call("__trStrFromInt", {word(512)}));
    EXPECT_EQ(stringBlockCount(), 2u);
    EXPECT_EQ(liveStringCount(), 513u);
    for (uint32_t s : strings) {
        EXPECT_NE(s, 0u);
        EXPECT_FALSE(GuestArena::instance().contains(asString(s), sizeof(trString)));
        EXPECT_NE(uintptr_t{s}, reinterpret_cast<uintptr_t>(asString(s)));
    }

    basicModule().close();
    EXPECT_EQ(liveStringCount(), 0u);
    EXPECT_EQ(stringBlockCount(), 0u);
    basicModule().create();
    EXPECT_EQ(takeText(call("__trStrFromInt", {word(7)})), "7");
}

}  // namespace
}  // namespace trevok::testing
