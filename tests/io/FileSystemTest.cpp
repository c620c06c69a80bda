/*
 * Tests opening, seeking and closing files, and listing and changing directories, against real
 * files in the scratch directory. Handles live inside a run, while what was written is compared on
 * disk only once the stream is closed or the run is over, because either of these brings the bytes
 * to the file. Openers answer 0 on failure instead of raising, whereas using a dead handle mostly
 * raises, so the tests look at return values in one case and at the text from raised in the other.
 * Paths are given with backslashes as well as slashes, as programs may use both.
 */
#include "IoTestSupport.h"
#include "io/Stream.h"

#include <algorithm>
#include <set>

namespace trevok::testing {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

class Files : public IoTest {};

TEST_F(Files, OpenModesKeepOrEmptyTheFile) {
    writeBytes("data.bin", {1, 2, 3, 4});
    fs::create_directory("folder");
    run([] {
        // _fopenfile keeps the contents and starts at offset 0, so one written byte replaces only
        // the 1.
        uint32_t update = call("_fopenfile", {str("data.bin")});
        call("_fwritebyte", {update, 9});
        call("_fclosefile", {update});
        EXPECT_EQ(fileBytes("data.bin"), (Bytes{9, 2, 3, 4}));

        // Opening for writing empties the file at once, even if nothing is written before the
        // close.
        call("_fclosefile", {call("_fwritefile", {str("data.bin")})});
        EXPECT_EQ(fileBytes("data.bin"), Bytes{});

        EXPECT_EQ(call("_freadfile", {str("missing.bin")}), 0u);
        // Opening for update does not create a missing file, unlike _fwritefile.
        EXPECT_EQ(call("_fopenfile", {str("missing.bin")}), 0u);
        EXPECT_FALSE(fs::exists("missing.bin"));
        EXPECT_EQ(call("_fwritefile", {str("nowhere\\x.bin")}), 0u);
        // POSIX systems let a directory be opened for reading, so a successful open alone does not
        // prove that the name is a file.
        EXPECT_EQ(call("_freadfile", {str("folder")}), 0u);
        EXPECT_EQ(call("_fopenfile", {str("folder")}), 0u);
    });
}

TEST_F(Files, EofAndReadAvailOnEachKindOfFile) {
    writeBytes("empty.bin", {});
    writeBytes("full.bin", {5, 6});
    run([] {
        struct Case {
            const char* command;
            const char* name;
            uint32_t eof;
        };
        // The eof column holds straight after opening, before any read: a file with nothing in it,
        // new or old, is at its end already. C's own feof would report that only after a read had
        // failed.
        const Case cases[] = {
            {"_fwritefile", "new.bin", 1},  {"_freadfile", "empty.bin", 1},
            {"_freadfile", "full.bin", 0},  {"_fopenfile", "full.bin", 0},
            {"_fopenfile", "empty.bin", 1},
        };
        for (const Case& c : cases) {
            uint32_t file = call(c.command, {str(c.name)});
            EXPECT_EQ(call("_feof", {file}), c.eof) << c.command << " " << c.name;
            EXPECT_EQ(call("_freadavail", {file}), 0u);
            // Reading moves the position, yet _freadavail stays 0 for files, whether bytes remain
            // or not.
            call("_freadbyte", {file});
            EXPECT_EQ(call("_freadavail", {file}), 0u);
            call("_fclosefile", {file});
        }
    });
}

TEST_F(Files, PositionSeekAndMixedReadsAndWrites) {
    writeBytes("data.bin", {10, 20, 30, 40, 50});
    run([] {
        // One handle serves reads and writes with a single shared position. C streams need a
        // reposition when switching between the two, so the mixed calls below would go wrong if
        // the command layer did not take care of it.
        uint32_t file = call("_fopenfile", {str("data.bin")});
        for (int i = 0; i < 3; ++i) call("_freadbyte", {file});
        EXPECT_EQ(call("_ffilepos", {file}), 3u);
        EXPECT_EQ(call("_fseekfile", {file, 0}), 0u);
        EXPECT_EQ(call("_freadbyte", {file}), 10u);
        // A write right after a read lands at the current position.
        call("_fwritebyte", {file, 99});
        EXPECT_EQ(call("_freadbyte", {file}), 30u);
        EXPECT_EQ(call("_feof", {file}), 0u);
        // The position is 3 after reading 30, so 77 replaces the 40.
        call("_fwritebyte", {file, 77});
        // Seeking past the end is allowed; writing there extends the file.
        EXPECT_EQ(call("_fseekfile", {file, 7}), 7u);
        // The file was 5 bytes long; writing at 7 makes it 8, with offsets 5 and 6 filled with
        // zeros.
        call("_fwritebyte", {file, 1});
        // A negative target, and in the next lines a handle that names no file, is answered with
        // -1 rather than an error.
        EXPECT_EQ(call("_fseekfile", {file, word(-1)}), word(-1));
        EXPECT_EQ(call("_ffilepos", {0}), word(-1));
        EXPECT_EQ(call("_fseekfile", {12345, 0}), word(-1));
        call("_fclosefile", {file});
        EXPECT_EQ(fileBytes("data.bin"), (Bytes{10, 99, 30, 77, 50, 0, 0, 1}));
    });
}

TEST_F(Files, CloseFileValidatesItsHandle) {
    run([] {
        EXPECT_EQ(raised([] { call("_fclosefile", {0}); }), "File does not exist");
        EXPECT_EQ(raised([] { call("_fclosefile", {4242}); }), "File does not exist");
    });
    // With checks off, closing handle 0 passes silently, but a handle that was already closed
    // still raises.
    run(
        [] {
            EXPECT_EQ(raised([] { call("_fclosefile", {0}); }), "");
            uint32_t file = call("_fwritefile", {str("a.bin")});
            call("_fclosefile", {file});
            EXPECT_EQ(raised([&] { call("_fclosefile", {file}); }), "File does not exist");
        },
        /*debugChecks=*/false);
}

// Whatever way a run ends, every byte written reaches the file.
TEST_F(Files, OpenFilesAreFlushedWhenTheProgramFailsOrEnds) {
    // Taken before the run so that the later comparison holds whatever streams exist already.
    const size_t liveBefore = trStream::liveCount();
    auto events = run([] {
        uint32_t file = call("_fwritefile", {str("log.bin")});
        for (int32_t i = 0; i < 50000; ++i) call("_fwriteint", {file, word(i)});
        call("_fwriteline", {file, str("last")});
        // A second stream on the same file is left open too, so the count below covers more than
        // the one written to.
        call("_fopenfile", {str("log.bin")});
        // Ends the run with both streams open and no _fclosefile reached.
        call("_fruntimeerror", {str("boom")});
    });
    EXPECT_EQ(events.back(), "error boom");
    EXPECT_EQ(trStream::liveCount(), liveBefore);
    Bytes bytes = fileBytes("log.bin");
    // 50000 ints of 4 bytes make 200000, and "last" with its carriage return and line feed adds 6.
    ASSERT_EQ(bytes.size(), 200006u);
    // The low byte comes first, so the last int starts with 49999 % 256 = 79.
    EXPECT_EQ(bytes[4 * 49999], 49999 % 256);
    EXPECT_EQ(Bytes(bytes.end() - 6, bytes.end()), (Bytes{'l', 'a', 's', 't', 13, 10}));

    // The same without an error: the body just returns with its file open. The string is stored as
    // a 4-byte length, then its characters.
    run([] { call("_fwritestring", {call("_fwritefile", {str("end.bin")}), str("kept")}); });
    EXPECT_EQ(fileBytes("end.bin"), (Bytes{4, 0, 0, 0, 'k', 'e', 'p', 't'}));
}

class Directories : public IoTest {
protected:
    void SetUp() override {
        // Must come first: it enters the scratch directory, and the relative paths below are made
        // there.
        IoTest::SetUp();
        fs::create_directories("sub/inner");
        writeBytes("sub/a.txt", {1, 2, 3, 4, 5});
        writeBytes("sub/b.dat", {1});
    }

    // Entries come in no promised order, and a multiset ignores order while still showing an entry
    // listed twice. An empty name marks the end, and asking again after it must give an empty name
    // again.
    static std::multiset<std::string> listing(const char* name) {
        std::multiset<std::string> names;
        uint32_t dir = call("_freaddir", {str(name)});
        EXPECT_NE(dir, 0u) << name;
        for (std::string entry; !(entry = takeText(call("_fnextfile", {dir}))).empty();)
            names.insert(entry);
        EXPECT_EQ(takeText(call("_fnextfile", {dir})), "");
        call("_fclosedir", {dir});
        return names;
    }
};

TEST_F(Directories, ListingsIncludeDotEntriesWithOrWithoutTrailingSeparator) {
    run([] {
        const std::multiset<std::string> expected{".", "..", "a.txt", "b.dat", "inner"};
        EXPECT_EQ(listing("sub"), expected);
        EXPECT_EQ(listing("sub\\"), expected);
        EXPECT_EQ(listing("sub/"), expected);
        EXPECT_EQ(listing("sub\\inner"), (std::multiset<std::string>{".", ".."}));
        EXPECT_EQ(call("_freaddir", {str("nothing")}), 0u);
        // A file is not a directory, so there is no listing to open.
        EXPECT_EQ(call("_freaddir", {str("sub\\a.txt")}), 0u);
        call("_fclosedir", {777});  // not a listing: ignored
    });
}

TEST_F(Directories, NextFileOnAClosedListingRaisesInEveryMode) {
    for (bool checks : {true, false}) {
        run(
            [] {
                uint32_t dir = call("_freaddir", {str("sub")});
                call("_fclosedir", {dir});
                EXPECT_EQ(raised([&] { call("_fnextfile", {dir}); }), "Directory does not exist");
            },
            checks);
    }
}

TEST_F(Directories, TypeAndSizeOfPaths) {
    run([] {
        struct Case {
            const char* path;
            uint32_t type;
            uint32_t size;
        };
        // Types are 0 for nothing, 1 for a file and 2 for a directory, whose size is 0. Wildcards
        // split the two commands: "sub\\*.txt" has no type, yet its size is 5, that of the
        // matching a.txt.
        const Case cases[] = {
            {"missing", 0, 0},   {"sub", 2, 0},        {"sub\\", 2, 0},       {"sub\\a.txt", 1, 5},
            {"sub/b.dat", 1, 1}, {"sub\\*.txt", 0, 5}, {"sub\\*.none", 0, 0},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(call("_ffiletype", {str(c.path)}), c.type) << c.path;
            EXPECT_EQ(call("_ffilesize", {str(c.path)}), c.size) << c.path;
        }
    });
}

TEST_F(Directories, CurrentDirAndChanges) {
    const std::string here = fs::current_path().string();
    run([&] {
        // The answer ends in a slash and uses forward slashes, even after a change made with
        // backslashes.
        EXPECT_EQ(takeText(call("_fcurrentdir")), here + "/");
        call("_fchangedir", {str("sub\\inner")});
        EXPECT_EQ(takeText(call("_fcurrentdir")), here + "/sub/inner/");
        // Back to the scratch directory, which the relative paths below depend on.
        call("_fchangedir", {str("..\\..")});

        call("_fcreatedir", {str("made\\")});
        EXPECT_TRUE(fs::is_directory("made"));
        call("_fdeletedir", {str("sub")});  // not empty: stays
        EXPECT_TRUE(fs::exists("sub/a.txt"));
        call("_fdeletedir", {str("made")});
        EXPECT_FALSE(fs::exists("made"));

        // The target exists already with one byte and is replaced as a whole.
        call("_fcopyfile", {str("sub\\a.txt"), str("sub\\b.dat")});
        EXPECT_EQ(fileBytes("sub/b.dat"), (Bytes{1, 2, 3, 4, 5}));
        call("_fdeletefile", {str("sub\\inner")});  // a directory is no file
        EXPECT_TRUE(fs::is_directory("sub/inner"));
        call("_fdeletefile", {str("sub\\b.dat")});
        EXPECT_FALSE(fs::exists("sub/b.dat"));
    });
    EXPECT_EQ(fs::current_path().string(), here);
}

}  // namespace
}  // namespace trevok::testing
