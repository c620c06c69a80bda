// Windows file names: how a program's names find the files beside it, and
// how the kept folder listings follow the folders as they change.
#include "IoTestSupport.h"
#include "io/FileSystem.h"
#include "io/ProgramPaths.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace trevok::testing {
namespace {

namespace fs = std::filesystem;

class WindowsNames : public IoTest {
protected:
    void SetUp() override {
        IoTest::SetUp();
        for (const char* file : {"gfx/title.bmp", "Data/Level1.dat", "both/A.txt", "both/a.txt",
                                 "\xC3\xA9t\xC3\xA9/No\xC3\xABl.txt",  // été/Noël.txt in UTF-8
                                 "cp1252/\xC9t\xE9.txt"})              // Été.txt in Windows-1252
            make(file);
    }

    static void make(const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }

    // The folder as a game's installed folders are: last changed long ago.
    static void age(const fs::path& folder) {
        fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
};

TEST_F(WindowsNames, NamesFindTheirFilesFolderByFolderWhateverTheCase) {
    struct Case {
        std::string name, path;
    } cases[] = {
        {"GFX\\Title.BMP", "gfx/title.bmp"},
        {"gfx/title.bmp", "gfx/title.bmp"},
        {".\\data\\.\\LEVEL1.DAT", "Data/Level1.dat"},
        {"Gfx\\", "gfx/"},
        {"GFX\\..\\data\\level1.dat", "gfx/../Data/Level1.dat"},
        // An exact entry wins; else the first in byte order.
        {"both\\A.txt", "both/A.txt"},
        {"both\\a.txt", "both/a.txt"},
        {"BOTH\\a.TXT", "both/A.txt"},
        // Windows-1252 letters, also against names stored in UTF-8 and back.
        {"\xC9T\xC9\\NO\xCBL.TXT", "\xC3\xA9t\xC3\xA9/No\xC3\xABl.txt"},
        {"CP1252\\\xC3\x89T\xC3\x89.TXT", "cp1252/\xC9t\xE9.txt"},
        // What is not there keeps the case it was given.
        {"GFX\\New.BMP", "gfx/New.BMP"},
        {"Missing\\Sub\\X.bmp", "Missing/Sub/X.bmp"},
        {"", ""},
    };
    ProgramPaths paths;
    for (const Case& c : cases) EXPECT_EQ(paths.find(c.name), c.path) << c.name;
}

TEST_F(WindowsNames, DriveLettersOnlyThroughTheirSettings) {
    make("cdrive/Games/Tiles.png");
    ProgramPaths paths;
    unsetenv("TREVOK_DRIVE_C");
    EXPECT_EQ(paths.find("C:\\Games\\Tiles.png"), std::nullopt);
    EXPECT_EQ(paths.find("c:\\"), std::nullopt);
    const std::string drive = (fs::current_path() / "cdrive").string();
    setenv("TREVOK_DRIVE_C", (drive + "/").c_str(), 1);
    EXPECT_EQ(paths.find("c:\\GAMES\\tiles.PNG"), drive + "/Games/Tiles.png");
    EXPECT_EQ(paths.find("C:"), drive);
    EXPECT_EQ(paths.find("D:\\Games\\Tiles.png"), std::nullopt);
    unsetenv("TREVOK_DRIVE_C");
}

TEST_F(WindowsNames, FoldingCoversTheWindows1252Letters) {
    struct Case {
        std::string name, folded;
    } cases[] = {
        {"ABC.xyz", "abc.xyz"},
        {"\x8A\x8C\x8E\x9F", "\x9A\x9C\x9E\xFF"},                  // Š Œ Ž Ÿ
        {"\xC0\xD6\xD7\xD8\xDE\xDF", "\xE0\xF6\xD7\xF8\xFE\xDF"},  // À Ö, not ×, Ø Þ, no upper ß
        {"\xC5\xB8\xE2\x82\xAC", "\xFF\x80"},                      // Ÿ € in UTF-8
        {"\xE4\xB8\xAD", "\xE4\xB8\xAD"},  // UTF-8 beyond Windows-1252: as it is
        {"\xC3(", "\xE3("},                // not UTF-8: Windows-1252
    };
    for (const Case& c : cases) EXPECT_EQ(foldedName(c.name), c.folded) << c.name;
}

// A kept listing is used while its folder is unchanged; entries made,
// renamed or removed since are found: at once when the program made the
// change, within 100 ms when another program did.
TEST_F(WindowsNames, KeptListingsFollowTheFolderAsItChanges) {
    ProgramPaths paths;
    age("gfx");
    EXPECT_EQ(paths.find("GFX\\TITLE.BMP"), "gfx/title.bmp");
    EXPECT_EQ(paths.find("GFX\\LOGO.BMP"), "gfx/LOGO.BMP");
    fs::rename("gfx/title.bmp", "gfx/Logo.bmp");
    // Changes other programs make are seen within 100 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(paths.find("GFX\\LOGO.BMP"), "gfx/Logo.bmp");
    EXPECT_EQ(paths.find("GFX\\TITLE.BMP"), "gfx/TITLE.BMP");

    // A change within the same tick of the folder's clock leaves its time
    // as it was: the program's own changes are noted as they are made.
    age("Data");
    const fs::file_time_type before = fs::last_write_time("Data");
    EXPECT_EQ(paths.find("DATA\\SAVE.DAT"), "Data/SAVE.DAT");
    EXPECT_EQ(paths.find("data\\save.dat", NameUse::Changing), "Data/save.dat");
    make("Data/save.dat");
    fs::last_write_time("Data", before);
    EXPECT_EQ(paths.find("DATA\\SAVE.DAT"), "Data/save.dat");

    // Just changed, a folder is read again at each look-up.
    make("gfx/sprites.bmp");
    EXPECT_EQ(paths.find("gfx\\Sprites.bmp"), "gfx/sprites.bmp");
    make("gfx/tiles.bmp");
    EXPECT_EQ(paths.find("gfx\\Tiles.bmp"), "gfx/tiles.bmp");
}

// The file and folder commands take Windows names; what the program makes
// keeps its case, under the folders its name finds.
TEST_F(WindowsNames, FileCommandsTakeWindowsNames) {
    run([] {
        uint32_t file = call("_fwritefile", {str("DATA\\Saves.DAT")});
        ASSERT_NE(file, 0u);
        call("_fwriteline", {file, str("slot 1")});
        call("_fclosefile", {file});
        EXPECT_TRUE(fs::exists("Data/Saves.DAT"));
        file = call("_freadfile", {str("data\\SAVES.dat")});
        ASSERT_NE(file, 0u);
        EXPECT_EQ(takeText(call("_freadline", {file})), "slot 1");
        call("_fclosefile", {file});

        EXPECT_EQ(call("_ffiletype", {str("DATA\\LEVEL1.DAT")}), 1u);
        EXPECT_EQ(call("_ffilesize", {str("Data\\LEVEL?.DAT")}), 1u);
        call("_fcreatedir", {str("DATA\\Backup")});
        EXPECT_TRUE(fs::is_directory("Data/Backup"));
        call("_fcopyfile", {str("data\\saves.dat"), str("DATA\\BACKUP\\Copy.dat")});
        EXPECT_TRUE(fs::exists("Data/Backup/Copy.dat"));
        call("_fdeletefile", {str("DATA\\BACKUP\\COPY.DAT")});
        call("_fdeletedir", {str("data\\BACKUP")});
        EXPECT_FALSE(fs::exists("Data/Backup"));
        uint32_t dir = call("_freaddir", {str("BOTH\\")});
        EXPECT_NE(dir, 0u);
        call("_fclosedir", {dir});
        call("_fchangedir", {str("GFX")});
        EXPECT_EQ(fs::current_path().filename(), "gfx");
        EXPECT_EQ(call("_freadfile", {str("C:\\Data\\Level1.dat")}), 0u);  // no drive C set
    });
}

}  // namespace
}  // namespace trevok::testing
