#pragma once
// The player's movement through a level's cells, frame by frame, as the game
// runs it (keys, jumping, the checks after moving, gravity), and a search
// over key presses for the fastest way from the start to past the last
// column. Enemies and the timer are left out: the search answers whether the
// ground itself can be crossed, and how quickly.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace levelroute {

struct Level {
    int columns = 0;            // level_x + 1
    std::vector<uint8_t> codes;  // 15 rows of `columns` codes

    static bool solidCode(int code) {
        return !(code == 0 || (code >= 2 && code <= 4) || (code >= 8 && code <= 13) ||
                 (code >= 16 && code <= 19) || (code >= 26 && code <= 34));
    }
    // Cells outside the grid count as solid.
    bool passable(int x, int y) const {
        const int column = x >> 4, row = y >> 4;
        if (column < 0 || row < 0 || column >= columns || row >= 15)
            return false;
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
    if (keys.shift && p.jumpState == 0)
        p.speed = 2;
    if (!keys.shift)
        p.speed = 1;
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
    if (!level.passable(p.x, p.y - 16))
        p.jumpState = 2;
    if (!keys.space)
        p.spaceLatch = false;
    // The checks after moving.
    if (p.x < 8)
        p.x = 8;
    if (p.x > 16 * level.levelX())
        return Outcome::Completed;
    if (p.y > 220)
        return Outcome::Fell;
    if (p.y < 24)
        p.y = 24;
    // Gravity.
    if ((level.passable(p.x - 8, p.y + 16) || level.passable(p.x + 8, p.y + 16)) && level.passable(p.x, p.y + 16) &&
        p.jumpState != 1) {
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
inline std::optional<Route> fastestRoute(const Level& level, int frameLimit, const Player& start = Player{}) {
    const int widthPixels = level.columns * 16 + 32;
    auto stateIndex = [&](const Player& p) -> size_t {
        const int count = p.jumpState == 1 ? std::min(p.jumpCount, 63) : 0;
        const int latch = p.jumpState == 0 && p.spaceLatch ? 1 : 0;
        const int row = std::clamp(p.y, 0, 255) >> 1;
        return ((((size_t(p.x) * 128 + row) * 3 + p.jumpState) * 64 + count) * 2 + (p.speed - 1)) * 2 + latch;
    };
    std::vector<uint64_t> seen((size_t(widthPixels) * 128 * 3 * 64 * 2 * 2 + 63) / 64, 0);
    auto markSeen = [&](const Player& p) {
        if (p.x < 0 || p.x >= widthPixels)
            return false;
        const size_t index = stateIndex(p);
        const uint64_t bit = uint64_t(1) << (index & 63);
        if (seen[index >> 6] & bit)
            return false;
        seen[index >> 6] |= bit;
        return true;
    };
    struct Node {
        Player player;
        int parent;
        uint8_t keys;
    };
    auto keysOf = [](uint8_t code) { return Keys{false, (code & 1) != 0, (code & 2) != 0, (code & 4) != 0}; };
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
                if (outcome == Outcome::Fell)
                    continue;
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
