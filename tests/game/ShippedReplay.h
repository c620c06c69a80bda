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
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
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
    int64_t firstFrame = 0;              // the run's frame number of its first frame of play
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
    if (level.codes.size() != static_cast<size_t>(level.columns) * 15)
        throw std::runtime_error("level file of the wrong size");
    return level;
}

// One level's crossing, its first frame of play being the run's `firstFrame`.
inline LevelPlay playLevel(const std::filesystem::path& installation, int number,
                           int64_t firstFrame) {
    const std::string n = "0" + std::to_string(number);
    const levelroute::Level level =
        levelFrom(readBytes(installation / "data" / ("level" + n + ".dat")));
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
    if (!route)
        throw std::runtime_error("no crossing of level " + std::to_string(number) + " found");
    return {number, firstFrame, route->keys};
}

// The four levels played in turn from an installation's data folder.
inline std::vector<LevelPlay> playAllLevels(const std::filesystem::path& installation) {
    std::vector<LevelPlay> plays;
    int64_t start = kLevel1Start;
    for (int number = 1; number <= 4; ++number) {
        plays.push_back(playLevel(installation, number, start));
        start = plays.back().lastFrame() + kFramesBetweenLevels + 1;
    }
    return plays;
}

// The keys the replay uses, by their names in scripts.
struct ScriptKey {
    const char* name;
    bool levelroute::Keys::*down;
};
inline constexpr ScriptKey kScriptKeys[] = {{"right", &levelroute::Keys::right},
                                            {"lshift", &levelroute::Keys::shift},
                                            {"space", &levelroute::Keys::space}};

// The script: the keys of each frame of play reach the game at the input
// point after the frame before it, as changes only. After the last level
// the keys go up; the run stops on the title screen that follows game over.
inline std::string replayScript(const std::vector<LevelPlay>& plays) {
    std::string script =
        "trevok-replay 1\n"
        "# Pelkin plays the four shipped levels one after the other from the title\n"
        "# screen, touching no enemy. Made by tests/game/ShippedReplay.h from the\n"
        "# level files (scripts/update-game-replay rewrites it).\n"
        "press enter at frame 1\n";
    levelroute::Keys held;
    auto change = [&](const levelroute::Keys& keys, int64_t frame) {
        for (const ScriptKey& key : kScriptKeys) {
            if (held.*key.down == keys.*key.down) continue;
            script += std::string(keys.*key.down ? "key-down " : "key-up ") + key.name +
                      " at frame " + std::to_string(frame) + "\n";
        }
        held = keys;
    };
    for (const LevelPlay& play : plays) {
        script += "# level " + std::to_string(play.number) + ": frames " +
                  std::to_string(play.firstFrame) + " to " + std::to_string(play.lastFrame()) +
                  "\n";
        // The keys of a frame of play arrive at the input point after the
        // frame before it.
        for (size_t i = 0; i < play.keys.size(); ++i)
            change(play.keys[i], play.firstFrame + static_cast<int64_t>(i) - 1);
    }
    const int64_t end = plays.back().lastFrame();
    change(levelroute::Keys{}, end);
    // Game over shows in the frame that finished level 4; the title follows.
    script += "stop at frame " + std::to_string(end + 60) + "\n";
    return script;
}

// A level's section of a script this file wrote: its frames, from the line
// "# level N: frames A to B", and the keys held in each of them.
struct LevelSection {
    int64_t firstFrame = 0, lastFrame = 0;
    std::vector<levelroute::Keys> keys;
};

inline std::optional<LevelSection> levelSection(const std::string& script, int number) {
    std::optional<LevelSection> section;
    std::map<int64_t, std::vector<std::pair<bool levelroute::Keys::*, bool>>>
        changes;  // by arrival frame
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        int level = 0;
        long long first = 0, last = 0, frame = 0;
        char verb[16] = {}, name[16] = {};
        if (std::sscanf(line.c_str(), "# level %d: frames %lld to %lld", &level, &first, &last) ==
                3 &&
            level == number)
            section = LevelSection{first, last, {}};
        if (std::sscanf(line.c_str(), "key-%15s %15s at frame %lld", verb, name, &frame) != 3)
            continue;
        for (const ScriptKey& key : kScriptKeys)
            if (std::string(name) == key.name)
                changes[frame].push_back({key.down, std::string(verb) == "down"});
    }
    if (!section) return section;
    levelroute::Keys held;
    auto next = changes.begin();
    for (int64_t frame = section->firstFrame; frame <= section->lastFrame; ++frame) {
        for (; next != changes.end() && next->first <= frame - 1; ++next)
            for (const auto& [key, down] : next->second) held.*key = down;
        section->keys.push_back(held);
    }
    return section;
}

}  // namespace trevok::testing::shipped
