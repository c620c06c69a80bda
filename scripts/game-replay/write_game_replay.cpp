// Writes the shipped game's replay from the level route search: every level
// crossed in turn from the title to game over (scripts/update-game-replay
// runs it). Usage: write_game_replay INSTALLATION OUTPUT
#include "game/ShippedReplay.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: write_game_replay INSTALLATION OUTPUT\n");
        return 2;
    }
    try {
        const std::string script = trevok::testing::shipped::replayScript(
            trevok::testing::shipped::playAllLevels(argv[1]));
        std::filesystem::path output = argv[2];
        if (output.has_parent_path()) std::filesystem::create_directories(output.parent_path());
        std::ofstream out(output);
        out << script;
        if (!out.flush()) {
            std::fprintf(stderr, "write_game_replay: cannot write %s\n", argv[2]);
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "write_game_replay: %s\n", error.what());
        return 1;
    }
    return 0;
}
