/*
 * Pins down the bytes that the stream commands write and how they read them back, then copying
 * between streams and the errors for bad handles. Numbers are stored low byte first, strings
 * behind a 4-byte length, and lines with a carriage return and line feed. Written files are
 * compared with byte lists spelled out by hand, and the reading tests start from files made by
 * writeBytes, so a mistake shared by a write command and its read command cannot cancel itself
 * out.
 */
#include "IoTestSupport.h"
#include "io/Stream.h"

#include <algorithm>
#include <iterator>

namespace trevok::testing {
namespace {

using Bytes = std::vector<uint8_t>;

class StreamCommands : public IoTest {};

TEST_F(StreamCommands, WritesExactBytes) {
    struct Case {
        const char* command;
        uint32_t value;
        // When set, value is an index into texts, and str makes the string inside the run.
        bool isString;
        Bytes expected;
    };
    // Values too wide for the command lose their high bytes: 300 is 256 + 44, so 44 is written.
    // 1.5f is 0x3fc00000, hence 0, 0, 192, 63.
    const Case cases[] = {
        {"_fwriteshort", word(-1), false, {255, 255}},
        {"_fwritebyte", word(300), false, {44}},
        {"_fwriteint", word(258), false, {2, 1, 0, 0}},
        {"_fwritefloat", word(1.5f), false, {0, 0, 192, 63}},
        {"_fwritestring", 0, true, {0, 0, 0, 0}},
        {"_fwritestring", 1, true, {2, 0, 0, 0, 'h', 'i'}},
        {"_fwriteline", 2, true, {'x', 13, 10}},
    };
    const char* texts[] = {"", "hi", "x"};
    run([&] {
        for (const Case& c : cases) {
            // Each case reuses the name; opening for writing empties the file, so nothing remains
            // from the case before.
            uint32_t file = call("_fwritefile", {str("out.bin")});
            ASSERT_NE(file, 0u);
            call(c.command, {file, c.isString ? str(texts[c.value]) : c.value});
            call("_fclosefile", {file});
            EXPECT_EQ(fileBytes("out.bin"), c.expected) << c.command;
        }
    });
}

TEST_F(StreamCommands, ReadsNumbersLowEndFirstAndZeroAtTheEnd) {
    // Laid out for the reads below: two bytes of short, four of float, four of zero string length,
    // and two left over for the int.
    writeBytes("in.bin", {255, 255, 0, 0, 192, 63, 0, 0, 0, 0, 0x34, 0x12});
    run([] {
        uint32_t file = call("_freadfile", {str("in.bin")});
        EXPECT_EQ(call("_freadshort", {file}), 65535u);
        EXPECT_EQ(asFloat(call("_freadfloat", {file})), 1.5f);
        EXPECT_EQ(takeText(call("_freadstring", {file})), "");
        // Only two bytes remain: a partial int keeps just its low bytes.
        EXPECT_EQ(call("_freadint", {file}), 0x1234u);
        EXPECT_EQ(call("_feof", {file}), 1u);
        EXPECT_EQ(call("_freadbyte", {file}), 0u);
        EXPECT_EQ(call("_freadbyte", {file}), 0u);
    });
}

TEST_F(StreamCommands, ReadLineDropsCarriageReturnsAndEndsAtLineFeed) {
    // The first carriage return stands alone in mid-line and is dropped like the one before the
    // line feed. The last line has no line feed and ends with the file.
    writeBytes("lines.txt", {'a', 'b', 13, 'c', 13, 10, 'd'});
    run([] {
        uint32_t file = call("_freadfile", {str("lines.txt")});
        EXPECT_EQ(takeText(call("_freadline", {file})), "abc");
        EXPECT_EQ(takeText(call("_freadline", {file})), "d");
        EXPECT_EQ(takeText(call("_freadline", {file})), "");
        EXPECT_EQ(call("_feof", {file}), 1u);
    });
}

TEST_F(StreamCommands, ReadStringKeepsOnlyDeliveredBytes) {
    struct Case {
        Bytes content;
        std::string expected;
    };
    std::string longText(150000, 'q');
    // A distinct last character shows that the text arrived up to its very end.
    longText[149999] = 'z';
    Bytes longString(4 + longText.size());
    const uint8_t length[] = {0xF0, 0x49, 0x02, 0x00};  // 150000
    std::copy(std::begin(length), std::end(length), longString.begin());
    std::copy(longText.begin(), longText.end(), longString.begin() + 4);
    // The length prefix is a claim, not a fact: the result holds at most the bytes that follow it.
    // Bytes beyond the length, such as the x after "ok", are left out, and a zero byte does not
    // end the text, so the expected string there needs its explicit length of 3.
    const Case cases[] = {
        {longString, longText},
        {{255, 255, 255, 255, 'a', 'b'}, ""},          // negative length
        {{255, 255, 255, 127, 'a', 'b', 'c'}, "abc"},  // 2 GiB promised, 3 delivered
        {{10, 0, 0, 0, 'a', 0, 'b'}, std::string("a\0b", 3)},
        {{2, 0, 0, 0, 'o', 'k', 'x'}, "ok"},
        {{3, 0}, ""},  // prefix itself cut short
    };
    run([&] {
        for (const Case& c : cases) {
            writeBytes("s.bin", c.content);
            uint32_t file = call("_freadfile", {str("s.bin")});
            EXPECT_EQ(takeText(call("_freadstring", {file})), c.expected);
            call("_fclosefile", {file});
        }
    });
}

TEST_F(StreamCommands, CopyStreamCopiesEveryChunkIntoAFile) {
    Bytes data(40000);
    // Neighbouring bytes differ, and since 7 is odd the pattern takes 256 steps to repeat, so a
    // byte lost or doubled shows up.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    writeBytes("src.bin", data);
    run([&] {
        // 40000 bytes are two chunks of 16384 and a rest of 7232, then exactly four chunks of
        // 10000, then 40000 chunks of one byte.
        for (int32_t bufferSize : {16384, 10000, 1}) {
            uint32_t source = call("_freadfile", {str("src.bin")});
            uint32_t dest = call("_fwritefile", {str("dst.bin")});
            call("_fcopystream", {source, dest, word(bufferSize)});
            call("_fclosefile", {source});
            call("_fclosefile", {dest});
            EXPECT_EQ(fileBytes("dst.bin"), data) << bufferSize;
        }
        // A read-only destination takes no writes: nothing is read or copied.
        uint32_t source = call("_freadfile", {str("src.bin")});
        uint32_t readOnly = call("_freadfile", {str("dst.bin")});
        call("_fcopystream", {source, readOnly, word(16384)});
        // Position 0 proves that the source was not read either, so no data is consumed and then
        // lost.
        EXPECT_EQ(call("_ffilepos", {source}), 0u);
    });
    EXPECT_EQ(fileBytes("dst.bin"), data);
}

TEST_F(StreamCommands, BadHandlesAndBufferSizesRaiseInEveryMode) {
    writeBytes("f.bin", {1, 2, 3});
    for (bool checks : {true, false}) {
        run(
            [] {
                uint32_t file = call("_freadfile", {str("f.bin")});
                // This file is read-only, and as a destination that would quietly copy nothing, so
                // the bad size has to be noticed before that.
                EXPECT_EQ(raised([&] {
                              call("_fcopystream", {file, file, word(0)});
                          }),
                          "Illegal buffer size");
                // 1048577 is 1024 * 1024 + 1.
                EXPECT_EQ(raised([&] {
                              call("_fcopystream", {file, file, word(1048577)});
                          }),
                          "Illegal buffer size");
                EXPECT_EQ(raised([&] {
                              call("_fcopystream", {file, file, word(-5)});
                          }),
                          "Illegal buffer size");
                // The size 16 is fine, which leaves handle 0 as the only thing to refuse.
                EXPECT_EQ(raised([&] {
                              call("_fcopystream", {file, 0, word(16)});
                          }),
                          "Stream does not exist");
                call("_fclosefile", {file});
                // A closed stream is gone: no command reaches its memory.
                EXPECT_EQ(raised([&] { call("_freadbyte", {file}); }), "Stream does not exist");
                EXPECT_EQ(raised([&] {
                              call("_fwriteline", {file, str("x")});
                          }),
                          "Stream does not exist");
                // Handle 0 raises here even with checks off, where _fclosefile would let it pass.
                EXPECT_EQ(raised([&] { call("_feof", {0}); }), "Stream does not exist");
            },
            checks);
    }
}

}  // namespace
}  // namespace trevok::testing
