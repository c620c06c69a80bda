/*
 * Exercises the bank commands by the names programs call them by, and the growth rule of trBank
 * directly. A bank is a block of bytes known to its program by a number, and that number is good
 * only inside the run that made it, so creating, poking and checking all happen in the body handed
 * to run. bankOf and contents carry whole byte vectors in and out through single-byte pokes and
 * peeks, which lets a test compare a complete bank at once. Errors come back from raised as text,
 * with an empty text when the call went through.
 */
#include "IoTestSupport.h"
#include "io/Bank.h"

namespace trevok::testing {
namespace {

using Bytes = std::vector<uint8_t>;

class Banks : public IoTest {
protected:
    // Must be called inside a run, since it asks the live bank for its size and then peeks each
    // byte. An empty bank skips the loop and gives an empty vector.
    static Bytes contents(uint32_t bank) {
        Bytes bytes;
        int32_t size = static_cast<int32_t>(call("_fbanksize", {bank}));
        for (int32_t i = 0; i < size; ++i)
            bytes.push_back(static_cast<uint8_t>(call("_fpeekbyte", {bank, word(i)})));
        return bytes;
    }
    // The bank is left for the end of the run to free, so callers need no _ffreebank.
    static uint32_t bankOf(const Bytes& bytes) {
        uint32_t bank = call("_fcreatebank", {word(static_cast<int32_t>(bytes.size()))});
        for (size_t i = 0; i < bytes.size(); ++i)
            call("_fpokebyte", {bank, word(static_cast<int32_t>(i)), bytes[i]});
        return bank;
    }
};

TEST_F(Banks, NewBankIsZeroAndBoundedByItsSize) {
    run([] {
        uint32_t bank = call("_fcreatebank", {10});
        EXPECT_EQ(contents(bank), Bytes(10, 0));
        EXPECT_EQ(raised([&] { call("_fpeekbyte", {bank, 10}); }), "Offset out of range");
        // The whole value must fit, not just its first byte: a short at 9 ends at 11 and an int at
        // 7 ends at 11, both past 10, while the int at 6 ends exactly at 10 and is accepted.
        EXPECT_EQ(raised([&] { call("_fpeekshort", {bank, 9}); }), "Offset out of range");
        EXPECT_EQ(raised([&] { call("_fpeekint", {bank, 7}); }), "Offset out of range");
        EXPECT_EQ(raised([&] { call("_fpeekint", {bank, 6}); }), "");
        // Size 0 still gives a usable handle; it simply has no valid offset, not even 0.
        uint32_t empty = call("_fcreatebank", {0});
        EXPECT_EQ(call("_fbanksize", {empty}), 0u);
        EXPECT_EQ(raised([&] { call("_fpeekbyte", {empty, 0}); }), "Offset out of range");
    });
}

TEST_F(Banks, PokesStoreLowBytesLittleEndian) {
    run([] {
        uint32_t bank = call("_fcreatebank", {8});
        // 258 is 1 * 256 + 2, so the bytes from offset 0 are 2, 1, 0, 0.
        call("_fpokeint", {bank, 0, 258});
        EXPECT_EQ(call("_fpeekbyte", {bank, 0}), 2u);
        EXPECT_EQ(call("_fpeekbyte", {bank, 1}), 1u);
        call("_fpokeshort", {bank, 4, word(-1)});
        // Shorts come back zero-extended: the stored bytes 255, 255 read as 65535, not -1.
        EXPECT_EQ(call("_fpeekshort", {bank, 4}), 65535u);
        call("_fpokebyte", {bank, 6, 256});
        EXPECT_EQ(call("_fpeekbyte", {bank, 6}), 0u);
        call("_fpokefloat", {bank, 1, word(1.5f)});  // unaligned
        EXPECT_EQ(asFloat(call("_fpeekfloat", {bank, 1})), 1.5f);
        // The float went in as its bit pattern, with no conversion, so an int peek at the same
        // offset sees 0x3fc00000, which is 1.5f.
        EXPECT_EQ(call("_fpeekint", {bank, 1}), 0x3fc00000u);
        // Offsets 4 to 7 are the last four of the bank, the highest place an int fits.
        call("_fpokeint", {bank, 4, word(-2)});
        EXPECT_EQ(call("_fpeekint", {bank, 4}), word(-2));
    });
}

TEST_F(Banks, ResizeKeepsContentsAndZeroesRegainedBytes) {
    run([] {
        uint32_t bank = bankOf(Bytes(10, 0xAA));
        call("_fresizebank", {bank, 20});
        Bytes expected(10, 0xAA);
        expected.resize(20, 0);
        EXPECT_EQ(contents(bank), expected);
        // Fills all 20 bytes with a non-zero value first. Shrinking keeps the block, so if growing
        // back did not clear bytes 5 to 19, the old 0xBB would show again.
        for (int32_t i = 0; i < 20; ++i) call("_fpokebyte", {bank, word(i), 0xBB});
        call("_fresizebank", {bank, 5});
        EXPECT_EQ(call("_fbanksize", {bank}), 5u);
        call("_fresizebank", {bank, 20});
        expected = Bytes(5, 0xBB);
        expected.resize(20, 0);
        EXPECT_EQ(contents(bank), expected);
    });
}

TEST(BankCapacity, GrowsByHalfInMultiplesOfSixteen) {
    trBank bank(10);
    EXPECT_EQ(bank.capacity(), 16u);
    bank.resize(20);
    EXPECT_EQ(bank.capacity(), 32u);  // max(16 * 3 / 2, 20) rounded up
    bank.resize(5);
    EXPECT_EQ(bank.capacity(), 32u);  // shrinking keeps the block
    // One byte more than the 32 held forces growth: 32 * 3 / 2 = 48 covers 33 and is already a
    // multiple of 16.
    bank.resize(33);
    EXPECT_EQ(bank.capacity(), 48u);
    // Here the request outweighs the growth by half: max(72, 200) = 200, rounded up to 208.
    bank.resize(200);
    EXPECT_EQ(bank.capacity(), 208u);
    EXPECT_EQ(trBank(0).capacity(), 0u);
}

TEST_F(Banks, CopyBankHandlesOverlapBothWaysAndBetweenBanks) {
    run([] {
        uint32_t bank = bankOf({1, 2, 3, 4, 5, 6});
        // The arguments are source, source offset, destination, destination offset, count. The
        // ranges overlap with the destination higher, so a plain front-to-back copy would reread
        // its own output and leave 1, 2, 1, 2, 1, 2.
        call("_fcopybank", {bank, 0, bank, 2, 4});
        EXPECT_EQ(contents(bank), (Bytes{1, 2, 1, 2, 3, 4}));
        // The opposite overlap: copying back to front here would give 3, 4, 3, 4, 3, 4.
        call("_fcopybank", {bank, 2, bank, 0, 4});
        EXPECT_EQ(contents(bank), (Bytes{1, 2, 3, 4, 3, 4}));
        uint32_t other = call("_fcreatebank", {3});
        call("_fcopybank", {bank, 3, other, 1, 2});
        EXPECT_EQ(contents(other), (Bytes{0, 4, 3}));
        // Each side is checked against its own bank. This source range ends at 7 of 6 while the
        // destination fits; in the next call the destination ends at 4 of 3 while the source fits.
        EXPECT_EQ(raised([&] {
                      call("_fcopybank", {bank, 4, other, 0, 3});
                  }),
                  "Offset out of range");
        EXPECT_EQ(raised([&] {
                      call("_fcopybank", {bank, 0, other, 1, 3});
                  }),
                  "Offset out of range");
    });
}

// Negative offsets, counts and sizes, and offsets past the end, are refused
// whether or not checks are on; nothing outside a bank is ever touched.
TEST_F(Banks, BadInputIsRefusedInEveryMode) {
    writeBytes("f.bin", {1, 2, 3});
    for (bool checks : {true, false}) {
        run(
            [] {
                uint32_t bank = call("_fcreatebank", {8});
                uint32_t file = call("_freadfile", {str("f.bin")});
                struct Case {
                    const char* name;
                    std::function<void()> body;
                    const char* error;
                };
                const Case cases[] = {
                    {"peek below",
                     [&] {
                         call("_fpeekbyte", {bank, word(-1)});
                     },
                     "Offset out of range"},
                    {"poke past",
                     [&] {
                         call("_fpokeint", {bank, 5, 1});
                     },
                     "Offset out of range"},
                    {"far offset",
                     [&] {
                         // Adding a width of 1 to this offset overflows a signed 32-bit int, so a
                         // range check built on such a sum could be fooled.
                         call("_fpokebyte", {bank, word(0x7fffffff), 1});
                     },
                     "Offset out of range"},
                    {"negative count",
                     [&] {
                         // The end, 4 - 4 = 0, lies inside the bank, so the count has to be judged
                         // by itself.
                         call("_fcopybank", {bank, 4, bank, 0, word(-4)});
                     },
                     "Offset out of range"},
                    {"read negative",
                     [&] {
                         call("_freadbytes", {bank, file, 0, word(-1)});
                     },
                     "Offset out of range"},
                    {"write past",
                     [&] {
                         call("_fwritebytes", {bank, file, 4, 5});
                     },
                     "Offset out of range"},
                    {"create negative", [] { call("_fcreatebank", {word(-16)}); },
                     "Illegal bank size"},
                    {"resize negative",
                     [&] {
                         call("_fresizebank", {bank, word(-1)});
                     },
                     "Illegal bank size"},
                    {"no bank", [] { call("_fbanksize", {31337}); }, "trBank does not exist"},
                    {"no stream",
                     [&] {
                         call("_freadbytes", {bank, 31337, 0, 1});
                     },
                     "Stream does not exist"},
                };
                for (const Case& c : cases) EXPECT_EQ(raised(c.body), c.error) << c.name;
                // The refused resize to -1 left the size alone.
                EXPECT_EQ(call("_fbanksize", {bank}), 8u);
                call("_ffreebank", {bank});
                call("_ffreebank", {bank});  // no longer a bank: ignored
                EXPECT_EQ(raised([&] { call("_fpeekbyte", {bank, 0}); }), "trBank does not exist");
            },
            checks);
    }
}

TEST_F(Banks, TransfersWithStreamsReportWhatTheStreamDid) {
    writeBytes("three.bin", {7, 8, 9});
    uint32_t survivor = 0;
    run([&] {
        uint32_t bank = bankOf(Bytes(10, 0xEE));
        uint32_t file = call("_freadfile", {str("three.bin")});
        // Ten bytes are asked for and three exist: the result is the number delivered, and the
        // other seven bytes of the bank keep 0xEE.
        EXPECT_EQ(call("_freadbytes", {bank, file, 0, 10}), 3u);
        Bytes expected(10, 0xEE);
        expected[0] = 7, expected[1] = 8, expected[2] = 9;
        EXPECT_EQ(contents(bank), expected);

        uint32_t out = call("_fwritefile", {str("out.bin")});
        EXPECT_EQ(call("_fwritebytes", {bank, out, 1, 4}), 4u);
        // Close before looking at the disk, as fileBytes reads the file separately from the
        // stream.
        call("_fclosefile", {out});
        EXPECT_EQ(fileBytes("out.bin"), (Bytes{8, 9, 0xEE, 0xEE}));
        // Only the number leaves the run; the next run shows that it no longer names a bank.
        survivor = bank;
    });
    // The end of a run frees every bank.
    run([&] {
        EXPECT_EQ(raised([&] { call("_fbanksize", {survivor}); }), "trBank does not exist");
    });
}

}  // namespace
}  // namespace trevok::testing
