/*
 * Checks the string and math commands by link name, mostly through tables of inputs and expected
 * results. String arguments are made just before a call and consumed by the command, and
 * `takeText` turns the result into a host string and releases it, so a live string count of 0 at
 * the end shows that nothing leaked. Floats travel as their bits in 32-bit words. The random tests
 * depend on the generator state that creating the math module sets, so their draws are the same in
 * each run.
 */
#include "GuestCalls.h"

#include <cmath>
#include <functional>
#include <regex>
#include <set>

namespace trevok::testing {
namespace {

using StringCommands = LanguageTest;

// Runs a string command on a text with integer arguments and takes the text.
std::string run(std::string_view link, std::string_view text, std::initializer_list<int32_t> ints) {
    // The text is the first argument in each command tested through here, with the integers after
    // it in order.
    std::vector<uint32_t> args{str(text)};
    for (int32_t i : ints) args.push_back(word(i));
    std::vector<uint32_t> padded(args);
    // `invokeEntry` receives a bare pointer without a count, so the unused words are filled with
    // zeros. Sixteen is also the limit: a longer list would be cut here.
    padded.resize(16, 0);
    return takeText(invokeEntry(entry(link), padded.data()));
}

TEST_F(StringCommands, CuttingAndPadding) {
    struct Case {
        const char* link;
        const char* text;
        // The numbers behind this list live only as long as the braced `cases` array that holds
        // it. A `Case` copied out of the test would refer to dead storage.
        std::initializer_list<int32_t> ints;
        std::string result;
    };
    // `_fmid` counts from 1, and a count of -1 means up to the end: from 3, "abcdef" gives "cdef".
    // `_flset` keeps the left end when cutting and `_frset` the right end. Case changes touch
    // ASCII letters only. Trimming removes control characters, 0x7F included, but must keep bytes
    // such as 0xE9, which a signed character would make negative.
    const Case cases[] = {
        {"_fleft", "abc", {0}, ""},
        {"_fleft", "abc", {2}, "ab"},
        {"_fleft", "abc", {9}, "abc"},
        {"_fright", "abc", {5}, "abc"},
        {"_fright", "abcdef", {2}, "ef"},
        {"_fright", "abc", {0}, ""},
        {"_fmid", "abc", {4, -1}, ""},
        {"_fmid", "abc", {100, 2}, ""},
        {"_fmid", "abcdef", {2, 3}, "bcd"},
        {"_fmid", "abcdef", {3, -1}, "cdef"},
        {"_fmid", "abcdef", {5, 9}, "ef"},
        {"_flset", "ab", {4}, "ab  "},
        {"_flset", "abcdef", {2}, "ab"},
        {"_frset", "abcdef", {2}, "ef"},
        {"_frset", "ab", {4}, "  ab"},
        {"_fstring", "ab", {3}, "ababab"},
        {"_fstring", "ab", {0}, ""},
        {"_fstring", "ab", {-2}, ""},
        {"_fupper", "aZ\xE9z", {}, "AZ\xE9Z"},
        {"_flower", "AbC\xC9", {}, "abc\xC9"},
        {"_ftrim", " \t\na b\r\n ", {}, "a b"},
        {"_ftrim", " \t ", {}, ""},
        {"_ftrim", "\x7F\xE9t\xE9 ", {}, "\xE9t\xE9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.link, c.text, c.ints), c.result) << c.link << " " << c.text;
    // The test never releases the argument strings itself, so this also shows that the commands
    // consume them.
    EXPECT_EQ(liveStringCount(), 0u);
}

TEST_F(StringCommands, SearchingAndReplacing) {
    auto instr = [](const char* text, const char* find, int32_t from) {
        return static_cast<int32_t>(call("_finstr", {str(text), str(find), word(from)}));
    };
    // The result counts from the start of the text, not from the search position: searching from 4
    // finds the second "c" at 6.
    EXPECT_EQ(instr("abcabc", "c", 4), 6);
    EXPECT_EQ(instr("abcabc", "c", 1), 3);
    EXPECT_EQ(instr("abcabc", "x", 1), 0);
    // An empty search text matches at the starting position, up to one past the end. For three
    // characters, 4 still matches and 5 gives 0.
    EXPECT_EQ(instr("abc", "", 2), 2);
    EXPECT_EQ(instr("abc", "", 4), 4);
    EXPECT_EQ(instr("abc", "", 5), 0);
    EXPECT_EQ(instr("abc", "c", 9), 0);

    auto replace = [](const char* text, const char* from, const char* to) {
        return takeText(call("_freplace", {str(text), str(from), str(to)}));
    };
    // Replaced text is not searched again; otherwise "a" to "aa" would never finish. An empty
    // search text leaves the input alone.
    EXPECT_EQ(replace("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(replace("a-b-c", "-", ""), "abc");
    EXPECT_EQ(replace("hello", "", "x"), "hello");
    EXPECT_EQ(replace("abab", "ab", "b"), "bb");
    EXPECT_EQ(liveStringCount(), 0u);
}

TEST_F(StringCommands, CharacterCodesAndNumberTexts) {
    // Only the low byte counts, so 0x141 becomes 0x41, which is "A".
    EXPECT_EQ(takeText(call("_fchr", {word(0x141)})), "A");
    // A zero byte is an ordinary character: the result has length 1, and `_flen` below counts such
    // a byte too.
    EXPECT_EQ(takeText(call("_fchr", {word(0)})), std::string(1, '\0'));
    EXPECT_EQ(static_cast<int32_t>(call("_fasc", {str("")})), -1);
    // The code is read as an unsigned byte, which keeps 233 apart from the -1 that marks an empty
    // text.
    EXPECT_EQ(static_cast<int32_t>(call("_fasc", {str("\xE9x")})), 233);
    EXPECT_EQ(static_cast<int32_t>(call("_flen", {str(std::string_view("a\0b", 3))})), 3);
    EXPECT_EQ(takeText(call("_fhex", {word(255)})), "000000FF");
    EXPECT_EQ(takeText(call("_fhex", {word(-1)})), "FFFFFFFF");
    // Binary text is always 32 digits, so 5 is 29 zeros and "101".
    EXPECT_EQ(takeText(call("_fbin", {word(5)})), std::string(29, '0') + "101");
    // Written as a subtraction because the literal 2147483648 does not fit a 32-bit integer.
    EXPECT_EQ(takeText(call("_fbin", {word(int32_t{-2147483647 - 1})})),
              "1" + std::string(31, '0'));
    EXPECT_EQ(liveStringCount(), 0u);
}

TEST_F(StringCommands, DateAndTimeForms) {
    // The values depend on the clock, so only the form is checked. `regex_match` has to cover the
    // whole text, so extra characters at either end fail.
    EXPECT_TRUE(std::regex_match(
        takeText(call("_fcurrentdate")),
        std::regex("\\d\\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4}")));
    EXPECT_TRUE(
        std::regex_match(takeText(call("_fcurrenttime")), std::regex("\\d\\d:\\d\\d:\\d\\d")));
}

// A null string (a string variable never assigned) reads as "" in every
// command, the ones that change their argument in place included.
TEST_F(StringCommands, NullStringArgumentsReadAsEmpty) {
    const uint32_t null = 0;
    // The calls are wrapped in functions so that their strings are made only when a case runs,
    // each for the one command that consumes it. A null text is padded like an empty one, and a
    // null replacement deletes the match, turning "abc" into "ac".
    const std::pair<std::function<uint32_t()>, std::string> cases[] = {
        {[&] {
             return call("_fleft", {null, word(1)});
         },
         ""},
        {[&] {
             return call("_fright", {null, word(1)});
         },
         ""},
        {[&] {
             return call("_fmid", {null, word(1), word(2)});
         },
         ""},
        {[&] { return call("_fupper", {null}); }, ""},
        {[&] { return call("_flower", {null}); }, ""},
        {[&] { return call("_ftrim", {null}); }, ""},
        {[&] {
             return call("_flset", {null, word(2)});
         },
         "  "},
        {[&] {
             return call("_frset", {null, word(2)});
         },
         "  "},
        {[&] {
             return call("_freplace", {null, str("a"), str("b")});
         },
         ""},
        {[&] {
             return call("_freplace", {str("abc"), str("b"), null});
         },
         "ac"},
        {[&] {
             return call("__trStrConcat", {null, str("x")});
         },
         "x"},
        {[&] {
             return call("__trStrConcat", {str("x"), null});
         },
         "x"},
        {[&] {
             return call("__trStrConcat", {null, null});
         },
         ""},
    };
    for (const auto& [fn, text] : cases) EXPECT_EQ(takeText(fn()), text);
}

TEST_F(StringCommands, ParameterChecksRaiseBeforeChanging) {
    // Lengths may be 0 but not negative, while positions count from 1 and so reject 0 as well.
    // `_fstring` is not listed: a negative repeat count there yields an empty text.
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[] {
             call("_fleft", {str("a"), word(-1)});
         },
         "parameter must be positive"},
        {[] {
             call("_fright", {str("a"), word(-1)});
         },
         "parameter must be positive"},
        {[] {
             call("_flset", {str("a"), word(-1)});
         },
         "parameter must be positive"},
        {[] {
             call("_frset", {str("a"), word(-1)});
         },
         "parameter must be positive"},
        {[] {
             call("_finstr", {str("a"), str("a"), word(0)});
         },
         "parameter must be greater than 0"},
        {[] {
             call("_fmid", {str("a"), word(0), word(1)});
         },
         "parameter must be greater than 0"},
    };
    for (const auto& [fn, text] : cases) EXPECT_EQ(raised(fn), text);
}

TEST_F(StringCommands, SignaturesAreTheRegisteredTexts) {
    // `linkName` derives the lookup key from the signature, and the entry found must carry the
    // same characters, default values included. The calls in these tests pass such arguments
    // explicitly.
    for (const char* signature :
         {"$Mid$string%start%count=-1", "%Instr$string$find%from=1", "$Replace$string$from$to",
          "#Rnd#from#to=0", "%Rand%from%to=1", "#ATan2#floata#floatb", "SeedRnd%seed"}) {
        EXPECT_STREQ(entry(linkName(signature)).signature, signature);
    }
}

// Math ----------------------------------------------------------------------

using MathCommands = LanguageTest;

float mathCall(std::string_view link, float a) { return asFloat(call(link, {word(a)})); }

float mathCall(std::string_view link, float a, float b) {
    return asFloat(call(link, {word(a), word(b)}));
}

TEST_F(MathCommands, RandomSequenceFromTheDefaultSeed) {
    EXPECT_EQ(randomGeneratorState(), 0x1234);
    // The expected value equals the low 16 bits of the new state, 23308, plus a half, divided by
    // 65536. It fits a float exactly, so no tolerance is needed.
    EXPECT_EQ(mathCall("_frnd", 0, 1), 0.35565948486328125f);
    EXPECT_EQ(randomGeneratorState(), 224942860);

    // A new run starts the same sequence again.
    mathModule().create();
    EXPECT_EQ(mathCall("_frnd", 0, 1), 0.35565948486328125f);

    // The state is the low 16 bits of the seed, with 0 replaced by 1: 65536 has no low bits and
    // gives 1, -1 gives 65535, and 0x12345 gives 0x2345.
    const std::pair<int32_t, int32_t> seeds[] = {
        {0, 1}, {65536, 1}, {-1, 65535}, {0x12345, 0x2345}};
    for (const auto& [seed, state] : seeds) {
        call("_fseedrnd", {word(seed)});
        EXPECT_EQ(randomGeneratorState(), state) << seed;
    }
}

TEST_F(MathCommands, RandRangesIncludeBothEndsAndSwap) {
    auto rand = [](int32_t from, int32_t to) {
        return static_cast<int32_t>(call("_frand", {word(from), word(to)}));
    };
    std::set<int32_t> seen;
    // The sequence is fixed by the starting state, so finding all five values within 400 draws
    // does not depend on luck. The bounds are passed in reverse to cover the swap.
    for (int i = 0; i < 400; ++i) {
        int32_t value = rand(5, 1);
        ASSERT_GE(value, 1);
        ASSERT_LE(value, 5);
        seen.insert(value);
    }
    EXPECT_EQ(seen.size(), 5u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(rand(3, 3), 3);
    for (int i = 0; i < 200; ++i) {
        float r = mathCall("_frnd", 10, 0);
        // Both comparisons are strict: neither end of the float range may be returned, unlike with
        // `_frand`.
        ASSERT_GT(r, 0.0f);
        ASSERT_LT(r, 10.0f);
    }
    // The first Rand(1, 10) of a run: 1 + trunc(0.35565948 * 10).
    mathModule().create();
    EXPECT_EQ(rand(1, 10), 4);
}

TEST_F(MathCommands, DegreeTrigonometryAndRounding) {
    struct Case {
        const char* link;
        float a, result;
    };
    // Angles are in degrees in both directions, so the arctangent of 1 is 45.
    const Case cases[] = {
        {"_fsin", 90, 1.0f},      {"_fcos", 0, 1.0f},      {"_fatan", 1, 45.0f},
        {"_fasin", 1, 90.0f},     {"_facos", 1, 0.0f},     {"_ffloor", -1.5f, -2.0f},
        {"_fceil", -1.5f, -1.0f}, {"_fsqr", 16, 4.0f},     {"_fexp", 0, 1.0f},
        {"_flog", 1, 0.0f},       {"_flog10", 1000, 3.0f}, {"_ftan", 45, 1.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(mathCall(c.link, c.a), c.result, 1e-6f) << c.link;
    EXPECT_EQ(mathCall("_fsin", 90), 1.0f);
    // The first argument is the y coordinate: (1, 0) points straight up, at 90 degrees, and (0,
    // -1) to the left, at 180.
    EXPECT_EQ(mathCall("_fatan2", 1, 0), 90.0f);
    EXPECT_EQ(mathCall("_fatan2", 0, -1), 180.0f);
    EXPECT_NEAR(mathCall("_flog", std::exp(1.0f)), 1.0f, 1e-6f);
    // A negative square root yields NaN and raises no error. Its bits are then passed on as an
    // argument word to check the text form.
    EXPECT_TRUE(std::isnan(mathCall("_fsqr", -1)));
    EXPECT_EQ(takeText(call("__trStrFromFloat", {call("_fsqr", {word(-1.0f)})})), "NAN");
    EXPECT_EQ(entry("_fsin").handler.result, ResultKind::Float);
    EXPECT_EQ(entry("_frand").handler.result, ResultKind::Word);
}

}  // namespace
}  // namespace trevok::testing
