/*
 * Turns a text map into tile codes and enemy records, and those into the bytes of the game's two
 * files. A Legend is read first and gives each map character its meaning. compileLevel() then
 * collects the raw map rows, fills the code grid, and only after that looks for enemies, because
 * their ground check reads the finished grid. Its size limits keep each count and coordinate
 * within the single byte that levelFile() and enemyFile() give it.
 */
#include "LevelMap.h"

#include <algorithm>
#include <fstream>

namespace assets {

// The passable codes are listed and everything else counts as solid, so a newly used code blocks
// until it is added here. compileLevel() relies on this for the ground under enemies.
bool tileIsSolid(int code) {
    if (code == 0 || (code >= 2 && code <= 4) || (code >= 8 && code <= 13) ||
        (code >= 16 && code <= 19) || (code >= 26 && code <= 34))
        return false;
    return true;
}

Legend::Legend(const std::filesystem::path& path) {
    const SourceText source(path);
    for (const auto& line : source.lines()) {
        const auto words = splitWords(stripComment(line.text));
        if (words.empty()) continue;
        if (words[0].size() != 1)
            source.fail(line.number, "a legend line starts with one character");
        const char c = words[0][0];
        // Without this check the later line would silently replace the earlier one in the map.
        if (entries_.count(c))
            source.fail(line.number, std::string("'") + c + "' is in the legend twice");
        LegendEntry entry;
        // An enemy entry leaves code at 0, so the cell the enemy stands in compiles to a passable
        // tile.
        if (words.size() >= 4 && words[1] == "enemy") {
            entry.enemyKind = parseInt(source, line.number, words[2]);
            entry.direction = parseInt(source, line.number, words[3]);
            if ((entry.enemyKind != 1 && entry.enemyKind != 2) ||
                (entry.direction != 1 && entry.direction != 2))
                source.fail(line.number, "expected: C enemy KIND(1|2) DIRECTION(1 right|2 left)");
        } else if (words.size() >= 2) {
            entry.code = parseInt(source, line.number, words[1]);
            if (entry.code < 0 || entry.code > 39)
                source.fail(line.number, "tile codes are 0..39, the cells of the tile sheet");
        } else {
            source.fail(line.number, "expected: C CODE description, or C enemy KIND DIRECTION");
        }
        entries_[c] = entry;
    }
}

// Returns null for a character not in the legend; otherwise the pointer leads into entries_ and
// lasts no longer than the Legend.
const LegendEntry* Legend::find(char c) const {
    const auto found = entries_.find(c);
    return found == entries_.end() ? nullptr : &found->second;
}

CompiledLevel compileLevel(const std::filesystem::path& path, const Legend& legend) {
    const SourceText source(path);
    std::vector<SourceLine> rows;
    // mapSeen stays true after 'end', which makes a second 'map' line fail.
    bool inMap = false, mapSeen = false;
    for (const auto& line : source.lines()) {
        if (inMap) {
            // Map lines are not stripped of comments or leading blanks, since any character may be
            // a cell. Only trailing spaces and tabs go, so a blank line still counts as a row.
            std::string text = line.text;
            while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
            if (text == "end") {
                inMap = false;
                continue;
            }
            rows.push_back({line.number, text});
            continue;
        }
        const auto words = splitWords(stripComment(line.text));
        if (words.empty()) continue;
        if (words.size() == 1 && words[0] == "map" && !mapSeen) {
            inMap = mapSeen = true;
            continue;
        }
        source.fail(line.number, "expected one 'map' ... 'end' block");
    }
    if (!mapSeen || inMap)
        throw AssetError(path.string() + ": needs a 'map' block closed by 'end'");
    if (rows.size() != kLevelRows)
        throw AssetError(path.string() + ": a level has 15 rows, this map has " +
                         std::to_string(rows.size()));

    CompiledLevel level;
    level.columns = int(rows[0].text.size());
    // The upper limit comes from levelFile(), which stores columns - 1 in one byte.
    if (level.columns < 1 || level.columns > kMaxLevelColumns)
        source.fail(rows[0].number, "a level is 1 to 256 columns wide");
    level.codes.resize(size_t(level.columns) * kLevelRows);
    for (int row = 0; row < kLevelRows; ++row) {
        if (int(rows[row].text.size()) != level.columns)
            source.fail(rows[row].number,
                        "every row must be " + std::to_string(level.columns) + " characters wide");
        for (int column = 0; column < level.columns; ++column) {
            const char c = rows[row].text[column];
            const LegendEntry* entry = legend.find(c);
            if (!entry)
                source.fail(rows[row].number, std::string("'") + c + "' is not in the legend");
            level.codes[size_t(row) * level.columns + column] = uint8_t(entry->code);
        }
    }
    // Enemies left to right, so the game's list goes in the order the player meets them.
    for (int column = 0; column < level.columns; ++column) {
        // find() cannot return null here: the loop above has already looked up every cell.
        for (int row = 0; row < kLevelRows; ++row) {
            const LegendEntry* entry = legend.find(rows[row].text[column]);
            if (!entry->enemyKind) continue;
            const auto where = " at column " + std::to_string(column);
            // The bottom row is tested first, which keeps the row + 1 index inside the grid.
            if (row == kLevelRows - 1 ||
                !tileIsSolid(level.codes[size_t(row + 1) * level.columns + column]))
                source.fail(rows[row].number, "an enemy must stand on a solid cell" + where);
            if (entry->enemyKind == 2 && row == 0)
                source.fail(rows[row].number, "a tundel needs the row above its feet free" + where);
            // A tundel lettered in row 9 is stored with row 8; the row 0 check above keeps this
            // from going negative.
            level.enemies.push_back({entry->enemyKind, column,
                                     entry->enemyKind == 2 ? row - 1 : row, entry->direction});
        }
    }
    // enemyFile() writes the count as one byte.
    if (level.enemies.size() > 255) throw AssetError(path.string() + ": more than 255 enemies");
    return level;
}

// Storing the highest index instead of the width lets 256 columns fit in a byte, as 255.
std::vector<uint8_t> CompiledLevel::levelFile() const {
    std::vector<uint8_t> bytes(1 + codes.size());
    bytes[0] = uint8_t(columns - 1);
    std::copy(codes.begin(), codes.end(), bytes.begin() + 1);
    return bytes;
}

std::vector<uint8_t> CompiledLevel::enemyFile() const {
    std::vector<uint8_t> bytes;
    bytes.push_back(uint8_t(enemies.size()));
    for (const auto& enemy : enemies)
        bytes.insert(bytes.end(), {uint8_t(enemy.kind), uint8_t(enemy.column), uint8_t(enemy.row),
                                   uint8_t(enemy.direction)});
    return bytes;
}

// Binary mode matters because a tile code such as 10 equals a newline, which text mode may expand.
// The one check after the write also catches a file that could not be opened.
void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw AssetError(path.string() + ": cannot write");
}

}  // namespace assets
