// A game installation made by a test: plain pictures (whole cells opaque,
// so contact between images is contact between their rectangles), short
// sounds, and level and enemy files drawn as text.
#pragma once

#include <FreeImage.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace trevok::testing {

// One level drawn as 15 rows of equal length, one character per cell.
//   .  0 empty        #  1 solid          ~  2 scenery
//   ?  5 coin block   b  24 still coin block (also pays when bumped)
//   *  26 animated scenery                =  35 emptied block
// Any other character is looked up in `extra`.
struct LevelText {
    // Indexed as rows[row][column], top row first, so row 14 is the lowest.
    std::vector<std::string> rows;
    // Codes for characters a test adds. Values must fit a byte (0 to 255), because bytes() narrows
    // them.
    std::map<char, int> extra;

    // Builds the file image: the highest column index, then the cells row by row from the top. 20
    // columns give the byte 19 and 300 cells, 301 bytes in all. A wrong row count or uneven rows
    // throw, so a mistyped drawing fails here and not as a shifted level in the game.
    std::vector<uint8_t> bytes() const {
        if (rows.size() != 15) throw std::invalid_argument("a level has 15 rows");
        size_t width = rows[0].size();
        // Braces make this a single element; parentheses would make that many zero bytes. The byte
        // can hold widths from 1 to 256, the last stored as 255.
        std::vector<uint8_t> out{static_cast<uint8_t>(width - 1)};
        for (const std::string& row : rows) {
            if (row.size() != width) throw std::invalid_argument("level rows differ in length");
            for (char cell : row) out.push_back(static_cast<uint8_t>(code(cell)));
        }
        return out;
    }

    int code(char cell) const {
        static const std::map<char, int> legend{{'.', 0},  {'#', 1},  {'~', 2}, {'?', 5},
                                                {'b', 24}, {'*', 26}, {'=', 35}};
        // Searched before the legend, so a test can give a legend character another meaning: with
        // extra['b'] = 33, 'b' yields 33 and not 24.
        if (auto found = extra.find(cell); found != extra.end()) return found->second;
        if (auto found = legend.find(cell); found != legend.end()) return found->second;
        throw std::invalid_argument(std::string("no tile code for '") + cell + "'");
    }
};

// A flat level `columns` wide: ground on row 14, open above it.
inline LevelText flatLevel(int columns) {
    LevelText level;
    for (int row = 0; row < 15; ++row)
        level.rows.push_back(std::string(columns, row == 14 ? '#' : '.'));
    return level;
}

// An enemy's place is in cells, not pixels: column 5 is x 80. Direction 1 is right, 2 is left.
struct EnemyRecord {
    int kind, column, row, direction;
};

// Writes a count byte, then the records with the kind first. One record {1, 19, 13, 1} becomes 1,
// 1, 19, 13, 1. The count is a byte too, so 255 records are the limit.
inline std::vector<uint8_t> enemyBytes(const std::vector<EnemyRecord>& records) {
    std::vector<uint8_t> out{static_cast<uint8_t>(records.size())};
    for (const EnemyRecord& e : records) {
        out.push_back(static_cast<uint8_t>(e.kind));
        // Other kinds are their kind byte alone but still count as records; writing a place for
        // them would shift the records that follow.
        if (e.kind != 1 && e.kind != 2) continue;
        out.push_back(static_cast<uint8_t>(e.column));
        out.push_back(static_cast<uint8_t>(e.row));
        out.push_back(static_cast<uint8_t>(e.direction));
    }
    return out;
}

class GameWorld {
public:
    explicit GameWorld(std::filesystem::path root) : root_(std::move(root)) {
        // Registers FreeImage's plugins, the PNG writer among them, which picture() needs; a
        // statically linked FreeImage does not do this by itself.
        FreeImage_Initialise(FALSE);
        std::filesystem::create_directories(root_ / "gfx");
        std::filesystem::create_directories(root_ / "sfx");
        std::filesystem::create_directories(root_ / "data");
        writePictures();
        writeSounds();
        // Gives levels 1 to 4 valid files from the start, so a test replaces only what it is
        // about. An empty enemy list is still a file, of one zero byte.
        for (int number = 1; number <= 4; ++number) {
            level(number, flatLevel(40));
            enemies(number, {});
        }
    }

    const std::filesystem::path& root() const { return root_; }

    void level(int number, const LevelText& text) { levelBytes(number, text.bytes()); }
    // Takes the bytes as they are, without the checks of LevelText, so a test can also write a
    // file that ends early.
    void levelBytes(int number, const std::vector<uint8_t>& bytes) {
        write(dataFile("level", number), bytes);
    }
    void enemies(int number, const std::vector<EnemyRecord>& records) {
        enemyFile(number, enemyBytes(records));
    }
    void enemyFile(int number, const std::vector<uint8_t>& bytes) {
        write(dataFile("enemy", number), bytes);
    }

    // Fixture pictures: opaque cells of one colour per image and cell.
    static constexpr uint32_t kMagenta = 0xFF00FF;

private:
    using Painter = std::function<uint32_t(int x, int y)>;

    // Pads the number to two digits: kind "level" and number 1 give data/level01.dat.
    std::filesystem::path dataFile(const char* kind, int number) const {
        char name[32];
        std::snprintf(name, sizeof name, "%s%02d.dat", kind, number);
        return root_ / "data" / name;
    }

    static void write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
        // Opening truncates, so a shorter level leaves no tail of the one before. Binary mode
        // keeps a byte of value 10 from being expanded where text files translate line ends.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // A failed open leaves the stream failed as well, so this check also catches a missing
        // directory.
        if (!out) throw std::runtime_error("cannot write " + path.string());
    }

    // Calls paint with y counted from the top and expects 0xRRGGBB back.
    void picture(const char* name, int width, int height, const Painter& paint) const {
        FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint32_t rgb = paint(x, y);
                RGBQUAD colour{static_cast<BYTE>(rgb), static_cast<BYTE>(rgb >> 8),
                               static_cast<BYTE>(rgb >> 16), 0};
                // FreeImage counts scanlines from the bottom, so the top row of a 16-pixel picture
                // goes to scanline 15.
                FreeImage_SetPixelColor(bitmap, x, height - 1 - y, &colour);
            }
        }
        std::string path = (root_ / "gfx" / name).string();
        bool saved = FreeImage_Save(FIF_PNG, bitmap, path.c_str(), 0);
        // Freed before the check, so the bitmap is released when saving fails too.
        FreeImage_Unload(bitmap);
        if (!saved) throw std::runtime_error("cannot write " + path);
    }

    // Cell n of a strip gets a colour of its own, so a frame shows which
    // cells were drawn where.
    static Painter cells(int cellWidth, uint32_t base) {
        // Each cell adds 10 to green and to blue: with base 0x804020, x 35 lies in cell 2 and
        // gives 0x805434. In long strips blue carries into green, but the sums still differ from
        // cell to cell. The captures are copies because the painter outlives this call.
        return [=](int x, int) { return base + static_cast<uint32_t>(x / cellWidth) * 0x000A0A; };
    }

    void writePictures() const {
        picture("title_screen.png", 320, 240,
                [](int x, int y) { return 0x203060u + static_cast<uint32_t>((x ^ y) & 0x1F); });
        picture("layer_3.png", 320, 240,
                [](int x, int) { return 0x6090F0u + static_cast<uint32_t>(x & 0x0F); });
        // A sawtooth edge of period 32: green starts at y 201 where x % 32 is 0 and at y 170 where
        // it is 31.
        picture("layer_2.png", 320, 240,
                [](int x, int y) { return y > 200 - (x % 32) ? 0x207020u : kMagenta; });
        picture("background.png", 640, 16, cells(16, 0x804020));
        picture("pelkin.png", 128, 32, cells(16, 0xF0C000));
        picture("varlo.png", 128, 32, cells(16, 0x00C0F0));
        picture("skreel.png", 48, 16, cells(16, 0xC00000));
        picture("tundel.png", 80, 24, cells(16, 0x900090));
        // Cell n is a bar n + 1 pixels wide for n from 0 to 7; cells 8 and 9 repeat the widths of
        // 0 and 1.
        picture("numbers.png", 80, 8, [](int x, int y) {
            return (x % 8) <= (x / 8) % 8 && y < 7 ? 0xFFFFFFu : kMagenta;
        });
        picture("display_bar.png", 320, 24,
                [](int, int y) { return y < 20 ? 0x303030u : kMagenta; });
        picture("selection.png", 24, 8, cells(8, 0xFFFF00));
        picture("game_over.png", 76, 16, [](int, int) { return 0xE00000u; });
    }

    // Silent 8-bit mono PCM of a tenth of a second.
    void writeSounds() const {
        // A tenth of 22050 samples; at one byte a sample this is also the size of the data chunk.
        const uint32_t samples = 2205;
        std::vector<uint8_t> wav;
        auto put32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) wav.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        auto put16 = [&](uint16_t v) {
            wav.push_back(static_cast<uint8_t>(v));
            wav.push_back(static_cast<uint8_t>(v >> 8));
        };
        auto tag = [&](const char* text) { wav.insert(wav.end(), text, text + 4); };
        tag("RIFF");
        // The size after this field: 4 for WAVE, 24 for the format chunk and 8 for the data header
        // make 36, plus the samples.
        put32(36 + samples);
        tag("WAVE");
        tag("fmt ");
        put32(16);
        put16(1);
        put16(1);
        put32(22050);
        put32(22050);
        put16(1);
        put16(8);
        tag("data");
        put32(samples);
        // Unsigned 8-bit PCM has its zero level at 0x80; zero bytes would be full negative
        // deflection.
        wav.insert(wav.end(), samples, 0x80);
        for (const char* name :
             {"player_died.wav", "stage_clear.wav", "player_jump.wav", "player_stomp.wav",
              "player_coin.wav", "player_1up.wav", "game_over.wav"})
            write(root_ / "sfx" / name, wav);
    }

    std::filesystem::path root_;
};

}  // namespace trevok::testing
