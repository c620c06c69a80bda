// The game's files as the game reads them: every picture at its size, cell
// size and cell count with the magenta mask where the game applies one; the
// sounds; the music; and the four levels with their enemies, down to whether
// each level can be crossed in time.

#include "LevelRoute.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The built files are checked here, not their sources, so the game's assets must have been built
// before these tests run.
const fs::path kGameDir = fs::path(TREVOK_BUILD_DIR) / "game";
constexpr uint32_t kMagenta = 0xFF00FF;

// A file that cannot be opened gives an empty vector; the MIDI reader and the level tests check
// for that.
std::vector<uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Pixels are stored row by row, and at() does not check its range: in an image 320 wide, (5, 2) is
// element 645.
struct Rgb24Image {
    int width = 0, height = 0, bitsPerPixel = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB, top row first
    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// An unreadable file gives an image of width 0, which callers can test for.
Rgb24Image loadPicture(const fs::path& path) {
    FreeImage_Initialise();
    Rgb24Image image;
    FIBITMAP* loaded = FreeImage_Load(FIF_PNG, path.string().c_str(), 0);
    if (!loaded) return image;
    // The depth is taken from the file's own bitmap, because after the conversion below it would
    // be 24 for every picture.
    image.bitsPerPixel = int(FreeImage_GetBPP(loaded));
    FIBITMAP* rgb = FreeImage_ConvertTo24Bits(loaded);
    image.width = int(FreeImage_GetWidth(rgb));
    image.height = int(FreeImage_GetHeight(rgb));
    for (int y = 0; y < image.height; ++y) {
        const BYTE* row = FreeImage_GetScanLine(rgb, image.height - 1 - y);
        for (int x = 0; x < image.width; ++x)
            image.pixels.push_back(uint32_t(row[3 * x + FI_RGBA_RED]) << 16 |
                                   uint32_t(row[3 * x + FI_RGBA_GREEN]) << 8 |
                                   row[3 * x + FI_RGBA_BLUE]);
    }
    // The conversion makes a new bitmap even from a 24-bit one, so both have to be unloaded.
    FreeImage_Unload(rgb);
    FreeImage_Unload(loaded);
    return image;
}

// ---------------------------------------------------------------- pictures

struct PictureSpec {
    const char* file;
    // The count covers the whole sheet, columns times rows of cells.
    int cellWidth, cellHeight, cells;
    // A masked picture must have at least one magenta pixel, an unmasked one none.
    bool masked;
    bool sprite;  // every cell is a figure on a see-through ground
};

const PictureSpec kPictures[] = {
    {"title_screen.png", 320, 240, 1, false, false}, {"layer_3.png", 320, 240, 1, false, false},
    {"layer_2.png", 320, 240, 1, true, false},       {"background.png", 16, 16, 40, true, false},
    {"pelkin.png", 16, 32, 8, true, true},           {"varlo.png", 16, 32, 8, true, true},
    {"skreel.png", 16, 16, 3, true, true},           {"tundel.png", 16, 24, 5, true, true},
    {"numbers.png", 8, 8, 10, true, true},           {"display_bar.png", 320, 16, 1, true, false},
    {"selection.png", 8, 8, 3, true, true},          {"game_over.png", 76, 16, 1, true, false},
};

// Counts the pixels of a rectangle that are magenta, or with the last argument false those that
// are not. The rectangle must lie inside the image.
int countIn(const Rgb24Image& image, int x0, int y0, int w, int h, bool magenta) {
    int count = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) count += (image.at(x, y) == kMagenta) == magenta;
    return count;
}

TEST(GamePictures, EachFileHasItsSizeCellsAndMask) {
    for (const auto& expected : kPictures) {
        SCOPED_TRACE(expected.file);
        const auto image = loadPicture(kGameDir / "gfx" / expected.file);
        // Stops before the divisions and cell loops below, which need a picture that was loaded.
        ASSERT_GT(image.width, 0) << "not a readable PNG";
        EXPECT_EQ(image.bitsPerPixel, 24) << "colour-keyed pictures carry no alpha";
        // The game cuts frames left to right, top to bottom.
        ASSERT_EQ(image.width % expected.cellWidth, 0);
        // Without whole divisions the cell count below could hide a leftover strip: 650 / 16 is
        // 40, just like 640 / 16.
        ASSERT_EQ(image.height % expected.cellHeight, 0);
        EXPECT_EQ((image.width / expected.cellWidth) * (image.height / expected.cellHeight),
                  expected.cells);

        // A colour one step from magenta would show as a pink fringe instead
        // of being masked away.
        for (uint32_t pixel : image.pixels) {
            // The exact mask colour is exempt; its near neighbours are not. 0xFE00FE has channels
            // 254, 0 and 254 and fails, while 0xC800C8 passes, since 200 is not above 200.
            const int r = int(pixel >> 16), g = int(pixel >> 8 & 0xFF), b = int(pixel & 0xFF);
            if (pixel != kMagenta) {
                ASSERT_FALSE(r > 200 && g < 60 && b > 200) << std::hex << pixel;
            }
        }
        const int magenta = countIn(image, 0, 0, image.width, image.height, true);
        if (expected.masked) {
            EXPECT_GT(magenta, 0);
        } else {
            EXPECT_EQ(magenta, 0) << "unmasked pictures show every pixel";
        }

        if (!expected.sprite) continue;
        for (int cell = 0; cell < expected.cells; ++cell) {
            SCOPED_TRACE("cell " + std::to_string(cell));
            // Turns a cell number into its top left pixel, counting along each row of cells first.
            // In a sheet 128 wide with 16-pixel cells there are 8 to a row, so cell 5 starts at x
            // 80, y 0.
            const int x0 = (cell % (image.width / expected.cellWidth)) * expected.cellWidth;
            const int y0 = (cell / (image.width / expected.cellWidth)) * expected.cellHeight;
            EXPECT_GT(countIn(image, x0, y0, expected.cellWidth, expected.cellHeight, false), 0)
                << "an empty cell";
            EXPECT_EQ(image.at(x0, y0), kMagenta)
                << "the empty corner of a figure is the mask colour";
            EXPECT_EQ(image.at(x0 + expected.cellWidth - 1, y0), kMagenta);
        }
    }
}

TEST(GamePictures, TileSheetCellsMatchTheirRoles) {
    const auto sheet = loadPicture(kGameDir / "gfx" / "background.png");
    // 40 cells of 16 pixels fill exactly this width, so the whole sheet is one row and a tile code
    // times 16 is the cell's left edge. Both lambdas below rely on it.
    ASSERT_EQ(sheet.width, 640);
    auto cellMagenta = [&](int code) { return countIn(sheet, code * 16, 0, 16, 16, true); };
    // 256 is every pixel of a 16 by 16 cell.
    EXPECT_EQ(cellMagenta(0), 256) << "code 0 is never drawn; its cell is all mask";
    for (int code = 1; code < 40; ++code)
        EXPECT_LT(cellMagenta(code), 256) << "tile code " << code << " draws nothing";
    // Ground and the coin block's frames fill their cells, so nothing shows through solid ground.
    for (int code : {1, 5, 20, 24, 25, 35}) EXPECT_EQ(cellMagenta(code), 0) << "tile code " << code;
    // The coin block's three animation cells differ, or it would not flash.
    auto cellPixels = [&](int code) {
        // Copies the cell row by row, so two cells compare equal only if every pixel matches.
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) pixels.push_back(sheet.at(code * 16 + x, y));
        return pixels;
    };
    // Besides the coin block's cells 5, 24 and 25, four more pairs of tile cells must differ. Only
    // the first element spells out std::pair; the others take their type from it.
    for (const auto& [a, b] : {std::pair{5, 24}, {24, 25}, {26, 32}, {27, 33}, {28, 34}, {29, 26}})
        EXPECT_NE(cellPixels(a), cellPixels(b)) << a << " and " << b;
}

// In the mirror check a pixel x of one cell meets 15 - x of the cell four further on: column 0 of
// cell 1, at x 16, is compared with column 15 of cell 5, at x 95.
TEST(GamePictures, TheTwoHeroesLookDifferentAndFaceBothWays) {
    const auto pelkin = loadPicture(kGameDir / "gfx" / "pelkin.png");
    const auto varlo = loadPicture(kGameDir / "gfx" / "varlo.png");
    // The comparison below walks both pictures with one index, so they must be equally large.
    ASSERT_EQ(pelkin.pixels.size(), varlo.pixels.size());
    size_t different = 0;
    for (size_t i = 0; i < pelkin.pixels.size(); ++i)
        different += pelkin.pixels[i] != varlo.pixels[i];
    // More than a quarter must differ: of 4,096 pixels in a sheet of 128 by 32, at least 1,025.
    EXPECT_GT(different, pelkin.pixels.size() / 4);
    // Cells 4-7 walk and jump left: the mirror images of cells 0-3.
    for (const auto* hero : {&pelkin, &varlo})
        for (int cell = 0; cell < 4; ++cell)
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 16; ++x)
                    ASSERT_EQ(hero->at(cell * 16 + x, y), hero->at((cell + 4) * 16 + 15 - x, y));
}

TEST(GamePictures, ParallaxLayersRepeatWithoutASeam) {
    // TileImage lays copies side by side: the last column must run on into the first.
    for (const char* file : {"layer_3.png", "layer_2.png"}) {
        SCOPED_TRACE(file);
        const auto layer = loadPicture(kGameDir / "gfx" / file);
        ASSERT_EQ(layer.width, 320);
        // Counts the rows where just one of the two edge columns is masked. If the ridge begins at
        // row 100 on the left and row 102 on the right, rows 100 and 101 mismatch and the layer
        // still passes; one row more fails.
        int mismatched = 0;
        for (int y = 0; y < layer.height; ++y)
            mismatched +=
                (layer.at(0, y) == kMagenta) != (layer.at(layer.width - 1, y) == kMagenta);
        EXPECT_LE(mismatched, 2) << "the ridge line jumps at the seam";
    }
}

// ---------------------------------------------------------------- sounds

struct SoundStats {
    // The defaults describe a file that could not be read: no channels fails the mono check, and a
    // last sample of 1 fails the check for a quiet ending.
    int channels = 0;
    double seconds = 0, peak = 0, lastSample = 1;
};

SoundStats readSound(const fs::path& path) {
    SoundStats stats;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.string().c_str(), SFM_READ, &info);
    if (!file) return stats;
    // Samples of all channels are interleaved, so the buffer needs frames times channels, while
    // the read call below counts whole frames.
    std::vector<float> samples(size_t(info.frames) * info.channels);
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    stats.channels = info.channels;
    // A frame holds one sample for each channel, so the length does not depend on the channel
    // count: 22,050 frames at 44,100 Hz last half a second.
    stats.seconds = double(info.frames) / info.samplerate;
    for (float s : samples) stats.peak = std::max(stats.peak, double(std::fabs(s)));
    // An empty sound counts as ending at full level, so it fails like an unreadable one.
    stats.lastSample = samples.empty() ? 1 : std::fabs(samples.back());
    return stats;
}

TEST(GameSounds, EveryEffectIsAudibleAndFitsItsPause) {
    // Longest each may last: the pause the game holds while it plays, if any.
    const std::pair<const char*, double> kSounds[] = {
        {"player_jump.wav", 1}, {"player_stomp.wav", 1}, {"player_coin.wav", 1},
        {"player_1up.wav", 2},  {"player_died.wav", 3},  {"stage_clear.wav", 8},
        {"game_over.wav", 7},
    };
    for (const auto& [name, longest] : kSounds) {
        SCOPED_TRACE(name);
        const auto stats = readSound(kGameDir / "sfx" / name);
        // With a single channel, the last sample in the buffer is also the level the whole sound
        // ends on.
        ASSERT_EQ(stats.channels, 1);
        EXPECT_GT(stats.seconds, 0.05);
        EXPECT_LE(stats.seconds, longest);
        EXPECT_GT(stats.peak, 0.1) << "too quiet to hear";
        // libsndfile scales integer samples to the range -1 to 1, so a peak this near to 1 means
        // full scale was reached.
        EXPECT_LT(stats.peak, 0.999) << "clipped";
        EXPECT_LT(stats.lastSample, 0.01) << "ends with a click";
    }
}

// ---------------------------------------------------------------- music

struct MidiSummary {
    // A format of -1 marks data that is not a MIDI file, and a program of -1 a channel whose
    // instrument was never set.
    int format = -1;
    double seconds = 0;
    std::vector<int> notesPerChannel = std::vector<int>(16, 0);
    std::vector<int> programOfChannel = std::vector<int>(16, -1);
};

// Reads a Standard MIDI File far enough to time it and count its notes.
MidiSummary summarizeMidi(const std::vector<uint8_t>& data) {
    // Walks the track chunks one after another, counting notes and collecting tempo changes with
    // their absolute ticks. Time is worked out only at the end, because a tempo change in one
    // track applies to all of them.
    MidiSummary summary;
    size_t at = 0;
    // MIDI files store numbers with the high byte first, whatever the machine's own order.
    auto u32 = [&](size_t p) {
        return uint32_t(data[p]) << 24 | uint32_t(data[p + 1]) << 16 | uint32_t(data[p + 2]) << 8 |
               data[p + 3];
    };
    auto u16 = [&](size_t p) { return uint32_t(data[p]) << 8 | data[p + 1]; };
    // The header fields read below end with bytes 12 and 13, hence the minimum of 14.
    if (data.size() < 14 || std::string(data.begin(), data.begin() + 4) != "MThd") return summary;
    summary.format = int(u16(8));
    const int tracks = int(u16(10));
    // Used as ticks per quarter note in the timing at the end.
    const int division = int(u16(12));
    // Goes by the header's own length field: the usual 6 puts the first track at byte 14, and a
    // longer header is skipped as well.
    at = 8 + u32(4);
    struct TempoChange {
        uint64_t tick;
        uint32_t microsPerQuarter;
    };
    std::vector<TempoChange> tempos;
    uint64_t lastTick = 0;
    for (int t = 0; t < tracks && at + 8 <= data.size(); ++t) {
        if (std::string(data.begin() + at, data.begin() + at + 4) != "MTrk") return MidiSummary{};
        // The length field does not count the chunk's own 8 bytes of tag and length.
        const size_t end = at + 8 + u32(at + 4);
        size_t p = at + 8;
        // Each track counts its ticks from zero, since the tracks play side by side.
        uint64_t tick = 0;
        uint8_t status = 0;
        while (p < end) {
            // Variable-length number: seven bits a byte, the high bit set while more follow. The
            // bytes 0x81 0x48 give 1, then 1 * 128 + 72 = 200.
            uint32_t delta = 0;
            while (data[p] & 0x80) delta = (delta << 7) | (data[p++] & 0x7F);
            delta = (delta << 7) | data[p++];
            tick += delta;
            // A byte without the high bit is already data: the event then reuses the previous
            // status, which is why status lives outside the loop and p stays where it is.
            if (data[p] & 0x80) status = data[p++];
            // Meta events carry a type and a length of their own, so unknown ones can be skipped
            // whole.
            if (status == 0xFF) {
                const uint8_t type = data[p++];
                uint32_t length = 0;
                while (data[p] & 0x80) length = (length << 7) | (data[p++] & 0x7F);
                length = (length << 7) | data[p++];
                // A tempo event holds the microseconds per quarter note in three bytes: 0x07 0xA1
                // 0x20 is 500,000, or 120 quarter notes a minute.
                if (type == 0x51)
                    tempos.push_back(
                        {tick, uint32_t(data[p]) << 16 | uint32_t(data[p + 1]) << 8 | data[p + 2]});
                p += length;
            } else {
                const int kind = status >> 4, channel = status & 0xF;
                // A note-on with velocity 0 is a note-off by convention, so it is not counted.
                if (kind == 0x9 && data[p + 1] > 0) ++summary.notesPerChannel[channel];
                // If a channel changes its program several times, the last one read stays.
                if (kind == 0xC) summary.programOfChannel[channel] = data[p];
                // Program changes and channel pressure have one data byte, the other channel
                // messages two. A wrong step here would misread everything after it in the track.
                p += (kind == 0xC || kind == 0xD) ? 1 : 2;
            }
        }
        // The piece lasts as long as its longest track.
        lastTick = std::max(lastTick, tick);
        at = end;
    }
    // Changes may come from several tracks, and the sum below needs them in time order, or the
    // unsigned difference of ticks would wrap around.
    std::sort(tempos.begin(), tempos.end(), [](auto& a, auto& b) { return a.tick < b.tick; });
    uint64_t from = 0;
    // The tempo the MIDI standard sets until a file gives one.
    uint32_t micros = 500000;
    for (const auto& change : tempos) {
        // The stretch before a change is timed at the old tempo. With 480 ticks to the quarter, a
        // first change at tick 960 adds 960 * 500,000 / 480 microseconds, which is 1 second.
        summary.seconds += double(change.tick - from) * micros / division / 1e6;
        from = change.tick;
        micros = change.microsPerQuarter;
    }
    // The rest after the last change. No change lies beyond lastTick, because each was read at a
    // tick its own track reached.
    summary.seconds += double(lastTick - from) * micros / division / 1e6;
    return summary;
}

TEST(GameMusic, OverworldIsAMinuteOfMelodyBassAndDrums) {
    const auto summary = summarizeMidi(readBytes(kGameDir / "sfx" / "overworld.mid"));
    ASSERT_EQ(summary.format, 1);
    EXPECT_GE(summary.seconds, 60.0);
    EXPECT_LE(summary.seconds, 180.0);
    // Channel 9, counted from zero, is the percussion channel of General MIDI.
    EXPECT_GT(summary.notesPerChannel[9], 200) << "drums";
    bool bass = false, melody = false;
    for (int channel = 0; channel < 16; ++channel) {
        const int program = summary.programOfChannel[channel];
        // The drum channel's program names no melodic instrument, and a channel that never sounds
        // proves nothing.
        if (channel == 9 || summary.notesPerChannel[channel] == 0) continue;
        bass |= program >= 32 && program <= 39;  // the General MIDI basses
        // Synth leads, pianos and pipes, with programs counted from zero.
        melody |=
            (program >= 80 && program <= 87) || program < 8 || (program >= 72 && program <= 79);
    }
    EXPECT_TRUE(bass);
    EXPECT_TRUE(melody);
}

// ---------------------------------------------------------------- levels

struct EnemyRecord {
    // In the order of the record's four bytes in the enemy file.
    int kind, column, row, direction;
};

// The raw bytes are kept beside the parsed level and enemies so that tests can check file sizes
// and counts as well.
struct LevelFiles {
    levelroute::Level level;
    std::vector<uint8_t> levelBytes;
    std::vector<uint8_t> enemyBytes;
    std::vector<EnemyRecord> enemies;

    int code(int column, int row) const {
        if (column < 0 || column >= level.columns || row < 0 || row > 14)
            return 1;  // outside the grid counts as solid
        // Codes are stored row by row: in a level of 100 columns, column 5 of row 14 is element
        // 1,405.
        return level.codes[size_t(row) * level.columns + column];
    }
    bool solid(int column, int row) const {
        return levelroute::Level::solidCode(code(column, row));
    }
};

LevelFiles readLevel(int number) {
    LevelFiles files;
    // One leading zero makes the two-digit file names, so the number must be a single digit.
    const std::string n = "0" + std::to_string(number);
    files.levelBytes = readBytes(kGameDir / "data" / ("level" + n + ".dat"));
    files.enemyBytes = readBytes(kGameDir / "data" / ("enemy" + n + ".dat"));
    if (!files.levelBytes.empty()) {
        // The first byte is the index of the last column, not the count: 19 means 20 columns. The
        // codes follow directly.
        files.level.columns = files.levelBytes[0] + 1;
        files.level.codes.assign(files.levelBytes.begin() + 1, files.levelBytes.end());
    }
    // Byte 0 is the number of enemies, so the records start at 1. An empty file leaves the list
    // empty.
    for (size_t at = 1; !files.enemyBytes.empty() && at < files.enemyBytes.size();) {
        const int kind = files.enemyBytes[at];
        if (kind != 1 && kind != 2) {
            ++at;  // other kinds are a single byte
            continue;
        }
        // A record cut off by the end of the file is dropped, which the tests notice as a count
        // that does not match.
        if (at + 3 >= files.enemyBytes.size()) break;
        files.enemies.push_back(
            {kind, files.enemyBytes[at + 1], files.enemyBytes[at + 2], files.enemyBytes[at + 3]});
        at += 4;
    }
    return files;
}

class ShippedLevel : public ::testing::TestWithParam<int> {};

TEST_P(ShippedLevel, FileHasFifteenRowsOfDrawableCodes) {
    const auto files = readLevel(GetParam());
    ASSERT_FALSE(files.levelBytes.empty());
    const int levelX = files.levelBytes[0];
    // One byte for the width and 15 rows of codes: a last column of 19 needs 1 + 20 * 15 = 301
    // bytes.
    EXPECT_EQ(files.levelBytes.size(), size_t(1 + (levelX + 1) * 15));
    EXPECT_GE(levelX, 19) << "at least a screen wide";
    for (size_t i = 1; i < files.levelBytes.size(); ++i)
        ASSERT_LE(files.levelBytes[i], 39) << "codes past 39 have no cell in the tile sheet";
    // The player starts at (80, 208): standing on row 14 under columns 4-5, rows 12-13 free.
    EXPECT_TRUE(files.solid(5, 14));
    for (int row : {11, 12, 13})
        for (int column : {4, 5}) EXPECT_FALSE(files.solid(column, row)) << column << "," << row;
    // The way out: the last column is open where the player walks into it.
    EXPECT_FALSE(files.solid(levelX, 13));
    // The heroes' pictures are 32 pixels high, two rows of cells, so row 12 must be open along
    // with row 13.
    EXPECT_FALSE(files.solid(levelX, 12));
}

TEST_P(ShippedLevel, HasGapsCoinBlocksAndAnEnd) {
    const auto files = readLevel(GetParam());
    int gaps = 0, coinBlocks = 0;
    for (int column = 0; column < files.level.columns; ++column) {
        // A gap is counted once, at its first open column: with columns 10 to 12 open in row 14,
        // only column 10 has solid ground to its left.
        gaps += !files.solid(column, 14) && (column == 0 || files.solid(column - 1, 14));
        for (int row = 0; row < 15; ++row) coinBlocks += files.code(column, row) == 5;
    }
    EXPECT_GE(gaps, 2);
    EXPECT_GE(coinBlocks, 3);
}

TEST_P(ShippedLevel, EnemyRecordsPlaceBothKindsOnSolidGround) {
    const auto files = readLevel(GetParam());
    ASSERT_FALSE(files.enemyBytes.empty());
    // Only kinds 1 and 2 are written, four bytes each.
    EXPECT_EQ(files.enemyBytes.size(), 1 + 4 * size_t(files.enemyBytes[0]));
    // Compares the records actually parsed with the count the file declares.
    ASSERT_EQ(files.enemies.size(), files.enemyBytes[0]);
    bool skreel = false, tundel = false, turnedByAWall = false;
    for (const auto& enemy : files.enemies) {
        SCOPED_TRACE("enemy at column " + std::to_string(enemy.column) + " row " +
                     std::to_string(enemy.row));
        ASSERT_TRUE(enemy.kind == 1 || enemy.kind == 2);
        EXPECT_TRUE(enemy.direction == 1 || enemy.direction == 2);
        EXPECT_LT(enemy.column, files.level.columns);
        EXPECT_GE(enemy.column, 15) << "too close to where the player starts";
        // The rows its image covers, and the row under its feet.
        const int feetRow = enemy.kind == 1 ? enemy.row : enemy.row + 1;
        // Kind 2 reaches one row lower than its record says: at row 12 its feet are in row 13 and
        // it stands on row 14. The limit matters because code() calls anything below the grid
        // solid, so the standing check further down would pass without any ground.
        EXPECT_LE(feetRow + 1, 14) << "probing below the grid";
        EXPECT_FALSE(files.solid(enemy.column, enemy.row));
        EXPECT_FALSE(files.solid(enemy.column, feetRow));
        EXPECT_TRUE(files.solid(enemy.column, feetRow + 1)) << "standing on nothing";
        (enemy.kind == 1 ? skreel : tundel) = true;
        // Walk both ways along its row: does a wall (a solid cell at the row
        // its wall probe reads) stop it before a ledge does?
        for (int step : {-1, 1}) {
            for (int column = enemy.column + step; column >= 0 && column < files.level.columns;
                 column += step) {
                // The wall is looked for before the ledge in each column, so a wall standing right
                // at a ledge still counts as turning the enemy. Running off the level's edge
                // counts as neither.
                if (files.solid(column, enemy.row)) {
                    turnedByAWall = true;
                    break;
                }
                if (!files.solid(column, feetRow + 1)) break;
            }
        }
    }
    EXPECT_TRUE(skreel);
    EXPECT_TRUE(tundel);
    // One enemy with a wall on either side is enough for the whole level.
    EXPECT_TRUE(turnedByAWall);
}

TEST_P(ShippedLevel, CanBeCrossedWellWithinTheTimer) {
    const auto files = readLevel(GetParam());
    // 400 timer steps of just over 400 ms are 160 s, 9,600 frames at 60 Hz.
    // The fastest run may take a third of that, leaving room for enemies,
    // coin blocks and a player who is not a search.
    const auto route = levelroute::fastestRoute(files.level, 3200);
    // The route is dereferenced below, so the test must stop here if there is none.
    ASSERT_TRUE(route.has_value()) << "no way to the end within 3,200 frames";
    // The route holds one set of keys for each frame.
    EXPECT_EQ(route->frames, int(route->keys.size()));
    // Replaying the keys from the start reaches the end: the search and the
    // frame step agree.
    levelroute::Player player;
    levelroute::Outcome outcome = levelroute::Outcome::Playing;
    // The loop does not stop early and keeps only the last outcome, so the level must be completed
    // on the final step of the route.
    for (const auto& keys : route->keys) outcome = levelroute::step(files.level, player, keys);
    EXPECT_EQ(outcome, levelroute::Outcome::Completed);
}

TEST_P(ShippedLevel, CanBeCrossedPastItsEnemies) {
    const auto files = readLevel(GetParam());
    // Stomping allowed, touching from the side not, every enemy on its own
    // path: a crossing within half the timer.
    const auto route = levelroute::routeThroughEnemies(
        files.level, levelroute::enemiesFromFile(files.enemyBytes), 4800);
    ASSERT_TRUE(route.has_value()) << "the enemies block every way to the end";
    // Printed for information only; the one limit is the 4,800 frames given to the search.
    std::printf("level %d: crossed past its enemies in %d frames (%.1f s at 60 Hz)\n", GetParam(),
                route->frames, route->frames / 60.0);
}

// Runs every ShippedLevel test once for each of the four levels; GetParam() is the level's number.
INSTANTIATE_TEST_SUITE_P(Levels, ShippedLevel, ::testing::Values(1, 2, 3, 4));

// Enemies and the fastest time must rise strictly, while the width may stay the same. The starting
// zeros mean that level 1 needs at least one enemy.
TEST(ShippedLevels, DifficultyRisesFromLevelToLevel) {
    size_t lastEnemies = 0;
    int lastColumns = 0, lastFrames = 0;
    for (int number = 1; number <= 4; ++number) {
        SCOPED_TRACE("level " + std::to_string(number));
        const auto files = readLevel(number);
        const auto route = levelroute::fastestRoute(files.level, 3200);
        ASSERT_TRUE(route.has_value());
        EXPECT_GT(files.enemies.size(), lastEnemies);
        EXPECT_GE(files.level.columns, lastColumns);
        EXPECT_GT(route->frames, lastFrames);
        lastEnemies = files.enemies.size();
        lastColumns = files.level.columns;
        lastFrames = route->frames;
    }
}

}  // namespace
