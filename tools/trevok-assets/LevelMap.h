#pragma once
// Levels drawn as text: 15 rows of up to 256 characters, one per cell, read
// through a legend shared by all levels that gives each character its tile
// code, or marks an enemy standing in that cell. Compiled to the game's two
// byte formats:
//
//   level file: highest column index, then the tile codes row by row
//   enemy file: record count, then kind, column, row, direction per enemy
//
// An enemy letter marks the cell its feet are in. A tundel is 24 pixels tall
// and the game places it 8 pixels below its record's row, so its record
// names the row above its letter.

#include "SourceText.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

namespace assets {

inline constexpr int kLevelRows = 15;
inline constexpr int kMaxLevelColumns = 256;

struct LegendEntry {
    int code = 0;       // tile code of the cell
    int enemyKind = 0;  // 0: no enemy; 1 skreel; 2 tundel
    int direction = 0;  // 1 right, 2 left
};

class Legend {
public:
    explicit Legend(const std::filesystem::path& path);
    const LegendEntry* find(char c) const;

private:
    std::map<char, LegendEntry> entries_;
};

struct EnemyPlacement {
    int kind = 0;
    int column = 0;
    int row = 0;  // as stored: the row the game multiplies by 16
    int direction = 0;
};

struct CompiledLevel {
    int columns = 0;
    std::vector<uint8_t> codes;  // row by row
    std::vector<EnemyPlacement> enemies;

    std::vector<uint8_t> levelFile() const;
    std::vector<uint8_t> enemyFile() const;
};

CompiledLevel compileLevel(const std::filesystem::path& path, const Legend& legend);
// Whether the game treats a tile code as solid (0 = passable cell).
bool tileIsSolid(int code);
void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace assets
