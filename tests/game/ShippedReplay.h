// The replay of the shipped game: the keys that play all four levels from the
// title screen to the end, one after the other, found by the level route
// search and written as a replay script (tests/game/replays/all-levels.txt).
//
// The search models the player's movement exactly and the enemies' paths
// exactly, but contact only by the images' cells; so the keys it gives touch
// no enemy at all (no stomps, which a pixel test would decide), and each level
// ends on the ground with Space up, so the next level starts from the same
// rest as the first.
#pragma once

#include "assets/LevelRoute.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace trevok::testing::shipped {

// Enter at frame 1 of the title starts Pelkin's game: a blank frame, the
// lives screen, then level 1's first frame of play is frame 4.
constexpr int64_t kLevel1Start = 4;
// Finishing a level shows the lives screen in the frame that finished it,
// then one frame of the next level (its enemies take a step) before its
// first frame of play.
constexpr int64_t kFramesBetweenLevels = 1;
// Each level's search gives up after this many frames: half the timer.
constexpr int kFrameLimit = 4800;

struct LevelPlay {
    int number = 0;
    int64_t firstFrame = 0;        // the run's frame number of its first frame of play
    std::vector<levelroute::Keys> keys;  // for each frame of play, the last one finishes it
    int64_t lastFrame() const { return firstFrame + static_cast<int64_t>(keys.size()) - 1; }
};

inline std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline levelroute::Level levelFrom(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) throw std::runtime_error("empty level file");
    levelroute::Level level;
    level.columns = bytes[0] + 1;
    level.codes.assign(bytes.begin() + 1, bytes.end());
    if (level.codes.size() != static_cast<size_t>(level.columns) * 15) throw std::runtime_error("level file of the wrong size");
    return level;
}

// The four levels played in turn from an installation's data folder.
inline std::vector<LevelPlay> playAllLevels(const std::filesystem::path& installation) {
    std::vector<LevelPlay> plays;
    int64_t start = kLevel1Start;
    for (int number = 1; number <= 4; ++number) {
        const std::string n = "0" + std::to_string(number);
        const levelroute::Level level = levelFrom(readBytes(installation / "data" / ("level" + n + ".dat")));
        std::vector<levelroute::Enemy> enemies =
            levelroute::enemiesFromFile(readBytes(installation / "data" / ("enemy" + n + ".dat")));
        // Level 1's enemies wait through the title; later levels' take the
        // step of the frame between levels.
        if (number > 1)
            for (auto& enemy : enemies) levelroute::stepEnemy(level, enemy);
        levelroute::CrossingRules rules;
        rules.stomps = false;
        rules.endAtRest = true;
        const auto route = levelroute::routeThroughEnemies(level, enemies, kFrameLimit, rules);
        if (!route) throw std::runtime_error("no crossing of level " + std::to_string(number) + " found");
        plays.push_back({number, start, route->keys});
        start = plays.back().lastFrame() + kFramesBetweenLevels + 1;
    }
    return plays;
}

// The script: the keys of each frame of play reach the game at the input
// point after the frame before it, as changes only. After the last level
// the keys go up; the run stops on the title screen that follows game over.
inline std::string replayScript(const std::vector<LevelPlay>& plays) {
    std::string script =
        "trevok-replay 1\n"
        "# Pelkin plays the four shipped levels one after the other from the title\n"
        "# screen, touching no enemy. Made by tests/game/ShippedReplay.h from the\n"
        "# level files (TREVOK_UPDATE_GAME_REPLAY=1 tests_game rewrites it).\n"
        "press enter at frame 1\n";
    struct Held {
        const char* name;
        bool levelroute::Keys::*key;
        bool down = false;
    };
    Held held[] = {{"right", &levelroute::Keys::right}, {"lshift", &levelroute::Keys::shift},
                   {"space", &levelroute::Keys::space}};
    auto change = [&](Held& h, bool down, int64_t frame) {
        if (h.down == down) return;
        h.down = down;
        script += std::string(down ? "key-down " : "key-up ") + h.name + " at frame " + std::to_string(frame) + "\n";
    };
    for (const LevelPlay& play : plays) {
        script += "# level " + std::to_string(play.number) + ": frames " + std::to_string(play.firstFrame) + " to " +
                  std::to_string(play.lastFrame()) + "\n";
        for (size_t i = 0; i < play.keys.size(); ++i) {
            const int64_t arrives = play.firstFrame + static_cast<int64_t>(i) - 1;
            for (Held& h : held) change(h, play.keys[i].*h.key, arrives);
        }
    }
    const int64_t end = plays.back().lastFrame();
    for (Held& h : held) change(h, false, end);
    // Game over shows in the frame that finished level 4; the title follows.
    script += "stop at frame " + std::to_string(end + 60) + "\n";
    return script;
}

}  // namespace trevok::testing::shipped
