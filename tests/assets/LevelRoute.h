#pragma once
// The player's movement through a level's cells, frame by frame, as the game
// runs it (keys, jumping, the checks after moving, gravity), and searches
// over key presses for a way from the start to past the last column: the
// fastest over the ground alone, and one past the enemies.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace levelroute {

struct Level {
    int columns = 0;             // level_x + 1
    std::vector<uint8_t> codes;  // 15 rows of `columns` codes

    static bool solidCode(int code) {
        return !(code == 0 || (code >= 2 && code <= 4) || (code >= 8 && code <= 13) ||
                 (code >= 16 && code <= 19) || (code >= 26 && code <= 34));
    }
    // Cells outside the grid count as solid.
    bool passable(int x, int y) const {
        const int column = x >> 4, row = y >> 4;
        if (column < 0 || row < 0 || column >= columns || row >= 15) return false;
        return !solidCode(codes[size_t(row) * columns + column]);
    }
    int levelX() const { return columns - 1; }
};

struct Keys {
    bool left = false, right = false, shift = false, space = false;
};

struct Player {
    int x = 80, y = 208;
    int jumpState = 0, jumpCount = 0, jumpLength = 36, speed = 1, riseSpeed = 0;
    bool spaceLatch = false;

    bool operator==(const Player&) const = default;
};

enum class Outcome { Playing, Completed, Fell };

// One frame of the player's part of the game loop.
inline Outcome step(const Level& level, Player& p, const Keys& keys) {
    // Walking and running.
    if (keys.left && level.passable(p.x - 8, p.y - 15) && level.passable(p.x - 8, p.y) &&
        level.passable(p.x - 8, p.y + 15))
        p.x -= p.speed;
    if (keys.right && level.passable(p.x + 8, p.y - 15) && level.passable(p.x + 8, p.y) &&
        level.passable(p.x + 8, p.y + 15))
        p.x += p.speed;
    if (keys.shift && p.jumpState == 0) p.speed = 2;
    if (!keys.shift) p.speed = 1;
    // Jumping.
    if (keys.space && p.jumpState == 0 && !p.spaceLatch) {
        p.spaceLatch = true;
        p.jumpState = 1;
        p.jumpCount = 0;
        p.riseSpeed = 2;
    }
    if (p.jumpState == 1) {
        p.y -= p.riseSpeed;
        ++p.jumpCount;
    }
    if (p.jumpState == 1 && p.jumpCount > p.jumpLength) {
        p.jumpState = 2;
        p.jumpCount = 0;
    }
    if (!level.passable(p.x, p.y - 16)) p.jumpState = 2;
    if (!keys.space) p.spaceLatch = false;
    // The checks after moving.
    if (p.x < 8) p.x = 8;
    if (p.x > 16 * level.levelX()) return Outcome::Completed;
    if (p.y > 220) return Outcome::Fell;
    if (p.y < 24) p.y = 24;
    // Gravity.
    if ((level.passable(p.x - 8, p.y + 16) || level.passable(p.x + 8, p.y + 16)) &&
        level.passable(p.x, p.y + 16) && p.jumpState != 1) {
        p.y += 2;
        p.jumpState = 2;
    }
    if ((!level.passable(p.x - 8, p.y + 16) || !level.passable(p.x + 8, p.y + 16)) &&
        !level.passable(p.x, p.y + 16) && p.jumpState == 2) {
        p.jumpState = 0;
        p.jumpCount = 0;
        p.jumpLength = 36;
    }
    return Outcome::Playing;
}

struct Route {
    int frames = 0;
    std::vector<Keys> keys;  // one entry per frame
};

// Breadth-first over frames, so the first completion found is the fastest.
// The search starts from `start` (the player at the level's start unless
// given).
// The search never walks left, and presses Space only on the ground, where
// it can start a jump; any other press only holds the latch.
//
// States are compared by what can still change the future: the rise count
// matters only while rising, the latch only on the ground, and the rise speed
// is 2 once any jump has started.
inline std::optional<Route> fastestRoute(const Level& level, int frameLimit,
                                         const Player& start = Player{}) {
    const int widthPixels = level.columns * 16 + 32;
    auto stateIndex = [&](const Player& p) -> size_t {
        const int count = p.jumpState == 1 ? std::min(p.jumpCount, 63) : 0;
        const int latch = p.jumpState == 0 && p.spaceLatch ? 1 : 0;
        const int row = std::clamp(p.y, 0, 255) >> 1;
        return ((((size_t(p.x) * 128 + row) * 3 + p.jumpState) * 64 + count) * 2 + (p.speed - 1)) *
                   2 +
               latch;
    };
    std::vector<uint64_t> seen((size_t(widthPixels) * 128 * 3 * 64 * 2 * 2 + 63) / 64, 0);
    auto markSeen = [&](const Player& p) {
        if (p.x < 0 || p.x >= widthPixels) return false;
        const size_t index = stateIndex(p);
        const uint64_t bit = uint64_t(1) << (index & 63);
        if (seen[index >> 6] & bit) return false;
        seen[index >> 6] |= bit;
        return true;
    };
    struct Node {
        Player player;
        int parent;
        uint8_t keys;
    };
    auto keysOf = [](uint8_t code) {
        return Keys{false, (code & 1) != 0, (code & 2) != 0, (code & 4) != 0};
    };
    std::vector<Node> nodes;
    std::vector<int> frontier;
    nodes.push_back({start, -1, 0});
    frontier.push_back(0);
    markSeen(start);
    for (int frame = 1; frame <= frameLimit && !frontier.empty(); ++frame) {
        std::vector<int> next;
        for (int index : frontier) {
            const bool onGround = nodes[index].player.jumpState == 0;
            for (uint8_t code = 0; code < (onGround ? 8 : 4); ++code) {
                Player player = nodes[index].player;
                const Outcome outcome = step(level, player, keysOf(code));
                if (outcome == Outcome::Fell) continue;
                if (outcome == Outcome::Completed) {
                    Route route;
                    route.frames = frame;
                    route.keys.push_back(keysOf(code));
                    for (int at = index; nodes[at].parent >= 0; at = nodes[at].parent)
                        route.keys.push_back(keysOf(nodes[at].keys));
                    std::reverse(route.keys.begin(), route.keys.end());
                    return route;
                }
                if (markSeen(player)) {
                    nodes.push_back({player, index, code});
                    next.push_back(int(nodes.size() - 1));
                }
            }
        }
        frontier = std::move(next);
    }
    return std::nullopt;
}

}  // namespace levelroute

namespace levelroute {

// The enemies as the game moves them. Untouched, an enemy's path depends
// only on the level and the frame number, so a whole level's enemies can be
// stepped beside a search over the player's keys.
struct Enemy {
    int kind = 1, x = 0, y = 0, direction = 1, stepCount = 0;
    bool gone = false;
};

inline std::vector<Enemy> enemiesFromFile(const std::vector<uint8_t>& bytes) {
    std::vector<Enemy> enemies;
    if (bytes.empty()) return enemies;
    size_t at = 1;
    for (int n = 0; n < bytes[0] && at < bytes.size(); ++n) {
        const int kind = bytes[at++];
        if ((kind != 1 && kind != 2) || at + 2 >= bytes.size() + 0) continue;
        Enemy enemy;
        enemy.kind = kind;
        enemy.x = bytes[at] * 16;
        enemy.y = bytes[at + 1] * 16 + (kind == 2 ? 8 : 0);
        enemy.direction = bytes[at + 2];
        at += 3;
        enemies.push_back(enemy);
    }
    return enemies;
}

inline void stepEnemy(const Level& level, Enemy& e) {
    if (e.gone) return;
    if (e.stepCount > 5) {
        if (e.direction == 1) e.x += 2;
        else if (e.direction == 2 || e.kind == 1) e.x -= 2;
        e.stepCount = 0;
    } else {
        ++e.stepCount;
    }
    if (e.direction == 1 && !level.passable(e.x + 16, e.y)) e.direction = 2;
    if (e.direction == 2 && !level.passable(e.x, e.y)) e.direction = 1;
    if (e.kind == 1 && level.passable(e.x + 8, e.y + 16)) e.y += 2;
    if (e.kind == 2 && level.passable(e.x + 8, e.y + 24)) e.direction = e.direction == 1 ? 2 : 1;
    if (e.y > 220) e.gone = true;
}

// Whether the player's figure and an enemy's overlap: boxes a little inside
// the player's 16 x 32 cell, the enemy's whole cell. A bounding box touches
// at least wherever the pixels do, so avoiding it avoids them.
inline bool touches(const Player& p, const Enemy& e) {
    const int height = e.kind == 1 ? 16 : 24;
    return !e.gone && p.x - 7 < e.x + 16 && e.x < p.x + 7 && p.y - 14 < e.y + height &&
           e.y < p.y + 16;
}

// Whether the two cells overlap at all: the player's whole 16 x 32 cell
// around its handle and the enemy's whole cell. Pictures that never share a
// pixel of their cells cannot collide, whatever frames they show.
inline bool cellsOverlap(const Player& p, const Enemy& e) {
    const int height = e.kind == 1 ? 16 : 24;
    return !e.gone && p.x - 8 < e.x + 16 && e.x < p.x + 8 && p.y - 16 < e.y + height &&
           e.y < p.y + 16;
}

// What a crossing may do. The defaults are the game's rules as far as a
// bounding box tells them; a replay of a search's keys in the real game must
// never depend on a pixel test, so it asks for no contact at all and for an
// end where the next level starts from rest.
struct CrossingRules {
    size_t leadWidth = 400;  // states kept per frame, furthest along first
    bool stomps = true;      // false: any overlap of the cells ends the attempt
    bool endAtRest = false;  // true: finish on the ground with Space up
};

// The fastest crossing found past the enemies: touching one from above (the
// player's centre above its top) stomps it, which bounces the player and
// leaves the enemy harmless; any other touch ends the attempt. Untouched
// enemies follow their own paths, so a state is the player plus the set of
// enemies stomped. The search keeps the states furthest along in each frame
// and one for every other place reached;
// waiting (no key) is one of the moves, so it can let an enemy pass.
inline std::optional<Route> routeThroughEnemies(const Level& level, std::vector<Enemy> enemies,
                                                int frameLimit, const CrossingRules& rules = {}) {
    struct Node {
        Player player;
        uint64_t stomped;
        int parent;
        uint8_t keys;
    };
    auto keysOf = [](uint8_t code) {
        return Keys{false, (code & 1) != 0, (code & 2) != 0, (code & 4) != 0};
    };
    std::vector<Node> nodes{{Player{}, 0, -1, 0}};
    std::vector<int> frontier{0};
    // The stomped set is a 64-bit mask; without stomps every enemy counts.
    const size_t count = rules.stomps ? std::min<size_t>(enemies.size(), 64) : enemies.size();
    std::unordered_set<uint64_t> seen;
    std::unordered_map<int, size_t> perPlace;
    std::vector<int> next, kept;
    for (int frame = 1; frame <= frameLimit && !frontier.empty(); ++frame) {
        // Enemies move after the player's checks and before gravity; the
        // contact test comes after gravity, so both moves are done first.
        for (auto& enemy : enemies) stepEnemy(level, enemy);
        next.clear();
        seen.clear();
        for (int index : frontier) {
            const bool onGround = nodes[index].player.jumpState == 0;
            for (uint8_t code = 0; code < (onGround ? 8 : 4); ++code) {
                Player player = nodes[index].player;
                uint64_t stomped = nodes[index].stomped;
                const Outcome outcome = step(level, player, keysOf(code));
                if (outcome == Outcome::Fell) continue;
                if (outcome == Outcome::Completed) {
                    if (rules.endAtRest && (player.jumpState != 0 || player.spaceLatch)) continue;
                    Route route;
                    route.frames = frame;
                    route.keys.push_back(keysOf(code));
                    for (int at = index; nodes[at].parent >= 0; at = nodes[at].parent)
                        route.keys.push_back(keysOf(nodes[at].keys));
                    std::reverse(route.keys.begin(), route.keys.end());
                    return route;
                }
                bool dead = false;
                for (size_t e = 0; e < count && !dead; ++e) {
                    if (!rules.stomps) {
                        dead = cellsOverlap(player, enemies[e]);
                        continue;
                    }
                    if ((stomped >> e & 1) || !touches(player, enemies[e])) continue;
                    if (player.y < enemies[e].y) {
                        stomped |= uint64_t(1) << e;
                        player.jumpState = 1;
                        player.jumpLength = 16;
                    } else {
                        dead = true;
                    }
                }
                if (dead) continue;
                uint64_t key =
                    (uint64_t(player.x) << 40) | (uint64_t(player.y & 0xFFF) << 28) |
                    (uint64_t(player.jumpState) << 24) |
                    (uint64_t(player.jumpState == 1 ? player.jumpCount & 0x3F : 0) << 16) |
                    (uint64_t(player.jumpLength & 0x3F) << 8) | (uint64_t(player.speed) << 1) |
                    uint64_t(player.jumpState == 0 && player.spaceLatch);
                key ^= stomped * 0x9E3779B97F4A7C15ull;
                if (seen.insert(key).second) {
                    nodes.push_back({player, stomped, index, code});
                    next.push_back(int(nodes.size() - 1));
                }
            }
        }
        // Keep a few states for every place reached (8 x 8 pixels, whether
        // rising, falling or standing, walking or running), so states that wait behind an
        // enemy are not crowded out by those running ahead.
        std::stable_sort(next.begin(), next.end(),
                         [&](int a, int b) { return nodes[a].player.x > nodes[b].player.x; });
        perPlace.clear();
        kept.clear();
        for (size_t i = 0; i < next.size(); ++i) {
            const Player& p = nodes[next[i]].player;
            const int place = ((p.x >> 4) << 9) | ((p.y >> 4) << 5) | (p.jumpState << 2) |
                              (p.speed << 1) | int(p.jumpLength == 16);
            if (i < rules.leadWidth || perPlace[place]++ < 1) kept.push_back(next[i]);
        }
        frontier.swap(kept);
    }
    return std::nullopt;
}

}  // namespace levelroute
