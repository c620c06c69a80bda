/*
 * Exercises guest arrays, data-table reads, numeric helpers and the runtime statistics by calling
 * registry entries and reading guest memory back. The array and data tests lay out descriptors or
 * tables in `data`, pass their addresses to an entry, then inspect descriptor words, reference
 * counts and the block and string counters. Since `data` outlives the run, a descriptor can still
 * be examined after the module closes. Expected failures go through `raised`, which yields the
 * error text for comparison.
 */
#include "GuestCalls.h"

#include "language/Arrays.h"
#include "language/Objects.h"
#include "language/TrackedBlocks.h"

#include <limits>
#include <string_view>

namespace trevok::testing {
namespace {

class Arrays : public LanguageTest {
protected:
    // A global array descriptor with the highest index of each dimension.
    trArray* makeArray(int32_t kind, std::initializer_list<int32_t> highest) {
        // The words are storage address, element kind, dimension count, then one word per
        // dimension. `__trDimArray` overwrites those last words with running products, so a
        // descriptor holds its highest indices only until it is dimensioned.
        uint32_t* w = data.words(3 + highest.size());
        w[0] = 0;
        w[1] = static_cast<uint32_t>(kind);
        w[2] = static_cast<uint32_t>(highest.size());
        size_t i = 3;
        for (int32_t h : highest) w[i++] = static_cast<uint32_t>(h);
        return reinterpret_cast<trArray*>(w);
    }
    // Reads the storage address anew on each call, so it follows the descriptor. The result is
    // usable only while the array has storage.
    uint32_t* elements(trArray* array) { return guestPointer<uint32_t>(array->storage); }

    trObjectType* emptyType() { return reinterpret_cast<trObjectType*>(data.objectType({})); }
};

TEST_F(Arrays, DimensioningWritesRunningProductsAndZeroedStorage) {
    trArray* array = makeArray(1, {9, 4});
    call("__trDimArray", {word(array)});
    // Indices start at 0, so a highest index of 9 means 10 elements, and the second product is 10
    // * (4 + 1) = 50.
    EXPECT_EQ(array->scales()[0], 10);
    EXPECT_EQ(array->scales()[1], 50);
    ASSERT_NE(array->storage, 0u);
    // Fifty elements of 4 bytes need 200 bytes. Only a lower bound is checked, so a block rounded
    // up in size also passes.
    EXPECT_GE(GuestArena::instance().blockSize(elements(array)), 200u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(elements(array)[i], 0u);

    call("__trUndimArray", {word(array)});
    EXPECT_EQ(array->storage, 0u);
    EXPECT_EQ(array->scales()[1], 50);      // the products stay
    call("__trUndimArray", {word(array)});  // already without storage: nothing
}

TEST_F(Arrays, UndimensioningReleasesElementsByKind) {
    trArray* strings = makeArray(kStringTag, {4});
    call("__trDimArray", {word(strings)});
    // A highest index of 4 gives five elements. The first, middle and last are filled while 1 and
    // 3 stay zero, so the release has to reach both ends and pass over null elements.
    for (int i : {0, 2, 4}) elements(strings)[i] = str("x");
    EXPECT_EQ(liveStringCount(), 3u);
    call("__trUndimArray", {word(strings)});
    EXPECT_EQ(liveStringCount(), 0u);

    trObjectType* type = emptyType();
    uint32_t object = call("__trObjNew", {word(type)});
    for (int32_t kind : {4, 5}) {
        trArray* objects = makeArray(kind, {1});
        call("__trDimArray", {word(objects)});
        // Taken anew for each kind because the kind 4 round leaves a reference behind. There the
        // count goes 1, 2, 2; for kind 5 it starts at 2, rises to 3 and returns to 2.
        int32_t before = guestPointer<trObject>(object)->references;
        call("__trObjStore", {word(&elements(objects)[1]), object});
        call("__trUndimArray", {word(objects)});
        // Kind 4 holds plain values: the reference is not given back.
        EXPECT_EQ(guestPointer<trObject>(object)->references, kind == 5 ? before : before + 1)
            << kind;
    }
}

TEST_F(Arrays, FixedSizeArraysAllocateAndReleaseByElementTag) {
    // A fixed-size array type is the tag, the element count and the address of the element type's
    // tag word. With four elements, index 3 below is the last one, so the release must cover the
    // full length.
    uint32_t* vectorType = data.words({kVectorTag, 4, tagWord("__trStrType")});
    uint32_t storage = call("__trVecAlloc", {word(vectorType)});
    ASSERT_NE(storage, 0u);
    guestPointer<uint32_t>(storage)[3] = str("last");
    // Counted after the storage and the string exist, so the freed storage is the only change the
    // last check sees.
    size_t blocks = trackedBlockCount();
    call("__trVecFree", {storage, word(vectorType)});
    EXPECT_EQ(liveStringCount(), 0u);
    EXPECT_EQ(trackedBlockCount(), blocks - 1);
}

TEST_F(Arrays, BoundsRoutinesRaiseTheirTexts) {
    EXPECT_EQ(raised([] { call("__trArrayBoundsEx"); }), "Array index out of bounds");
    EXPECT_EQ(raised([] { call("__trVecBoundsEx"); }), "Trevok array index out of bounds");
}

TEST_F(Arrays, HugeOrNegativeSizesFailCleanly) {
    // Each dimension becomes 65536, and their product, 2^32 elements, wraps to 0 in 32 bits. The
    // call must report the failure instead of treating this as a tiny request, and must leave the
    // storage null.
    trArray* huge = makeArray(1, {65535, 65535});
    EXPECT_EQ(raised([&] { call("__trDimArray", {word(huge)}); }), "Out of memory");
    EXPECT_EQ(huge->storage, 0u);

    // The products come out as -3 + 1 = -2 and -2 * (1 + 1) = -4. The string kind matters because
    // undimensioning releases elements, and a negative count must not send it through memory.
    trArray* negative = makeArray(kStringTag, {-3, 1});
    call("__trDimArray", {word(negative)});
    EXPECT_NE(negative->storage, 0u);
    call("__trUndimArray", {word(negative)});
    EXPECT_EQ(negative->storage, 0u);
}

TEST_F(Arrays, CloseFreesEverythingAndEveryTrackedBlockLiesInTheArena) {
    trArray* array = makeArray(kStringTag, {99});
    call("__trDimArray", {word(array)});
    elements(array)[5] = str("kept");
    uint32_t* vectorType = data.words({kVectorTag, 8, tagWord("__trIntType")});
    call("__trVecAlloc", {word(vectorType)});
    call("__trObjNew", {word(emptyType())});
    // These results are not taken, so they stay live. Together with "kept" they make 601 strings,
    // which is why two string blocks are expected below.
    for (int i = 0; i < 600; ++i) call("__trStrFromInt", {word(i)});

    // Passing the block's own size checks that its end, and not just its start, lies inside the
    // arena.
    for (const void* block : trackedBlockList()) {
        EXPECT_TRUE(
            GuestArena::instance().contains(block, GuestArena::instance().blockSize(block)));
    }
    EXPECT_GE(trackedBlockCount(), 3u);
    EXPECT_EQ(stringBlockCount(), 2u);

    // Closes while the array, the fixed-size storage, the object and the strings are still in use,
    // so the cleanup cannot rely on earlier releases.
    basicModule().close();
    EXPECT_EQ(trackedBlockCount(), 0u);
    EXPECT_EQ(stringBlockCount(), 0u);
    EXPECT_EQ(liveStringCount(), 0u);
    // The descriptor lives in `data` and survives the run. Without this reset it would keep the
    // address of a freed block.
    EXPECT_EQ(array->storage, 0u);
    // `TearDown` closes the module once more, so a run has to exist again by then.
    basicModule().create();
}

// Data statements ----------------------------------------------------------

class DataStatements : public LanguageTest {
protected:
    // (1, 5), (2, 2.75), (4, "12"), end
    uint32_t* exampleTable() {
        // Entries are pairs of kind and value: 1 holds an integer, 2 the bits of a float, 4 the
        // address of zero-terminated characters. A single 0 in the kind position ends the table.
        return data.words({1, 5, 2, word(2.75f), 4, word(data.text("12")), 0});
    }
    int32_t readInt() { return static_cast<int32_t>(call("__trReadInt")); }
};

TEST_F(DataStatements, ReadsConvertEachKindAndEndWithOutOfData) {
    uint32_t* table = exampleTable();
    call("__trRestore", {word(table)});
    EXPECT_EQ(readInt(), 5);
    EXPECT_EQ(readInt(), 2);
    EXPECT_EQ(readInt(), 12);
    EXPECT_EQ(raised([&] { readInt(); }), "Out of data");
    // A second read still fails, so the failed one did not step past the end mark.
    EXPECT_EQ(raised([&] { call("__trReadStr"); }), "Out of data");

    call("__trRestore", {word(table)});
    EXPECT_EQ(asFloat(call("__trReadFloat")), 5.0f);
    EXPECT_EQ(asFloat(call("__trReadFloat")), 2.75f);
    EXPECT_EQ(asFloat(call("__trReadFloat")), 12.0f);

    call("__trRestore", {word(table)});
    EXPECT_EQ(takeText(call("__trReadStr")), "5");
    // Floats turn into text with six decimals, while the text entry below comes back unchanged.
    EXPECT_EQ(takeText(call("__trReadStr")), "2.750000");
    EXPECT_EQ(takeText(call("__trReadStr")), "12");
    EXPECT_EQ(liveStringCount(), 0u);
}

TEST_F(DataStatements, FloatEntriesTruncateAndBadKindsStayPut) {
    // Word 4 starts the entry with the unsupported kind 3, and word 6 starts the valid integer
    // entry (1, 9).
    uint32_t* table = data.words({2, word(-2.75f), 2, word(0.5f), 3, 0, 1, 9, 0});
    call("__trRestore", {word(table)});
    // Truncation goes toward zero: -2.75 gives -2, where rounding down would give -3.
    EXPECT_EQ(readInt(), -2);
    EXPECT_EQ(takeText(call("__trReadStr")), "0.500000");
    EXPECT_EQ(raised([&] { readInt(); }), "Bad data type");
    EXPECT_EQ(raised([&] { readInt(); }), "Bad data type");  // the position did not move
    // Restoring may start in the middle of a table, as long as the address is the kind word of an
    // entry.
    call("__trRestore", {word(table + 6)});
    EXPECT_EQ(readInt(), 9);
}

// Numeric support and RuntimeStats ------------------------------------------

using NumericSupport = LanguageTest;

TEST_F(NumericSupport, IntegerHelpers) {
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    struct Case {
        const char* link;
        int32_t a, b, result;
    };
    // The smallest integer has no positive counterpart, so its absolute value stays itself. A
    // remainder takes the sign of the dividend: -7 mod 3 is -1. For the smallest integer mod -1
    // the quotient would overflow, yet the result must be 0.
    const Case cases[] = {
        {"__trAbs", -5, 0, 5},    {"__trAbs", kMin, 0, kMin}, {"__trAbs", 3, 0, 3},
        {"__trSgn", kMin, 0, -1}, {"__trSgn", 0, 0, 0},       {"__trSgn", 9, 0, 1},
        {"__trMod", 7, -3, 1},    {"__trMod", -7, 3, -1},     {"__trMod", kMin, -1, 0},
    };
    for (const Case& c : cases) {
        // Abs and Sgn take one word, Mod two.
        bool binary = std::string_view(c.link) == "__trMod";
        uint32_t result = binary ? call(c.link, {word(c.a), word(c.b)}) : call(c.link, {word(c.a)});
        EXPECT_EQ(static_cast<int32_t>(result), c.result) << c.link << " " << c.a << " " << c.b;
    }
    EXPECT_EQ(raised([] { call("__trMod", {word(1), word(0)}); }), "Integer divide by zero");
}

TEST_F(NumericSupport, FloatHelpersReturnFloats) {
    EXPECT_EQ(entry("__trFAbs").handler.result, ResultKind::Float);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* link;
        float a, b, result;
    };
    // A NaN is neither zero nor greater than zero, and its sign is expected as -1. The float
    // remainder also follows the dividend, so -7.5 mod 2 is -1.5.
    const Case cases[] = {
        {"__trFAbs", -2.5f, 0, 2.5f},     {"__trFSgn", -0.5f, 0, -1.0f},
        {"__trFSgn", 0.0f, 0, 0.0f},      {"__trFSgn", 3.0f, 0, 1.0f},
        {"__trFSgn", nan, 0, -1.0f},      {"__trFMod", 7.5f, 2.0f, 1.5f},
        {"__trFMod", -7.5f, 2.0f, -1.5f}, {"__trFPow", 2.0f, 10.0f, 1024.0f},
        {"__trFPow", 9.0f, 0.5f, 3.0f},
    };
    for (const Case& c : cases) {
        // Abs and Sgn take one word, Mod and Pow two.
        bool binary =
            std::string_view(c.link) == "__trFMod" || std::string_view(c.link) == "__trFPow";
        uint32_t result = binary ? call(c.link, {word(c.a), word(c.b)}) : call(c.link, {word(c.a)});
        // Exact comparison works because each expected value is exactly representable as a float.
        EXPECT_EQ(asFloat(result), c.result) << c.link << " " << c.a;
    }
}

TEST_F(NumericSupport, RuntimeStatsListsCountsAndLiveStrings) {
    ::testing::internal::CaptureStderr();
    call("_fruntimestats");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Active strings:0\nActive objects:0\nUnreleased Objects:0\n");

    // Both strings must still be live when the statistics are printed, so neither is taken. They
    // are listed in order of creation.
    uint32_t a = str("a");
    uint32_t b = str("b");
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "Active strings:2\nActive objects:0\nUnreleased Objects:0\n"
                  "string@%08X\nstring@%08X\n",
                  a, b);
    ::testing::internal::CaptureStderr();
    call("_fruntimestats");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), expected);
}

}  // namespace
}  // namespace trevok::testing
