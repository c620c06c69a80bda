// The game module run from a test: in a game installation of the test's own
// (its working directory for the run), under a replay script, stopped after
// chosen frames so the game's globals, records and grid can be read by the
// names the module defines.
#pragma once

#include "game/GameWorld.h"
#include "support/ReplayRun.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace trevok::testing {

struct PlayerState {
    int32_t x, y, frame, step_count, facing, jump_state, jump_count, jump_length, speed, rise_speed;
};

struct EnemyState {
    int32_t kind, x, y, direction, step_count, frame, alive, stomp_time;
};

struct TileState {
    int32_t code, passable, animated, phase, frame_0, frame_1, frame_2, last_change;
};

// Play starts on this frame when Enter is pressed at frame 1 of the title:
// the title's second pass sees it, then a blank frame, the lives screen and
// the first frame of play.
constexpr int64_t kFirstPlayFrame = 4;
// Frame n of play (1 is the first) of a game started that way.
constexpr int64_t playFrame(int64_t n) { return kFirstPlayFrame + n - 1; }

// Script statements: "press space" at a frame, a key held over frames.
inline std::string at(const std::string& statement, int64_t frame) {
    return statement + " at frame " + std::to_string(frame) + "\n";
}
inline std::string hold(const std::string& key, int64_t from, int64_t to) {
    return "hold " + key + " from frame " + std::to_string(from) + " to frame " +
           std::to_string(to) + "\n";
}
// The first choice of the title screen, then `statements` in play.
inline std::string startGame() { return at("press enter", 1); }

inline std::string gameModuleFile() { return TREVOK_BUILD_DIR "/game/src/pelkin_varlo_module.tbm"; }
// The same game compiled for this machine (the native tier).
inline std::string nativeGameModuleFile() {
    return TREVOK_BUILD_DIR "/game/src/pelkin_varlo_native.tbn";
}

// The process's working directory for the life of a run.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& path)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~WorkingDirectory() { std::filesystem::current_path(previous_); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

class GameRun {
public:
    // `statements`: the script, one statement per line.
    GameRun(const std::filesystem::path& installation, const std::string& statements,
            FrameOptions options = {}, const std::string& module = gameModuleFile())
        : directory_(installation), run_(module, statements, std::move(options)) {}

    // Runs until that many frames are presented; false if the game ended first.
    bool advanceTo(int64_t frame) { return run_.advanceTo(frame); }
    bool step() { return run_.advanceTo(run_.frame() + 1); }
    void runToEnd() { run_.runToEnd(); }
    int64_t frame() const { return run_.frame(); }
    bool ended() const { return run_.ended(); }
    std::string error() const { return run_.error(); }

    // Steps until `done` holds after a frame; the frame, or nullopt if the
    // game ended or `limit` frames went by first.
    std::optional<int64_t> advanceUntil(const std::function<bool()>& done, int64_t limit = 20000) {
        for (int64_t end = frame() + limit; frame() < end;) {
            if (done()) return frame();
            if (!step()) return std::nullopt;
        }
        return done() ? std::optional<int64_t>(frame()) : std::nullopt;
    }

    const ProgramState& state() const { return run_.state(); }
    int32_t global(const char* name) const { return state().integer(name); }
    float real(const char* name) const { return state().real(name); }
    std::string text(const char* name) const { return state().text(name); }

    PlayerState player() const {
        PlayerState p;
        readFields(state().object("player"), &p.x, 10);
        return p;
    }

    // The enemies in list order, stomped ones included.
    std::vector<EnemyState> enemies() const {
        std::vector<EnemyState> list;
        for (ObjectRef enemy : state().objectsOf("enemy_t")) {
            if (!state().live(enemy)) continue;  // deleted, still held by a loop variable
            EnemyState e;
            readFields(enemy, &e.kind, 8);
            list.push_back(e);
        }
        return list;
    }

    // The grid's size: the array's running products of its dimensions.
    int32_t columns() const {
        return static_cast<int32_t>(ProgramState::wordAt(state().address("_alevel") + 12));
    }
    int32_t rows() const {
        return static_cast<int32_t>(ProgramState::wordAt(state().address("_alevel") + 16)) /
               columns();
    }

    TileState tile(int32_t column, int32_t row) const {
        TileState t;
        readFields(state().arrayObject("level", {column, row}), &t.code, 8);
        return t;
    }

    ReplayRun& replay() { return run_; }

private:
    void readFields(ObjectRef object, int32_t* out, int count) const {
        for (int i = 0; i < count; ++i) out[i] = state().integerField(object, i);
    }

    WorkingDirectory directory_;
    ReplayRun run_;
};

// A picture the replay saved, read back as ARGB pixels.
class SavedFrame {
public:
    explicit SavedFrame(const std::filesystem::path& png) {
        FreeImage_Initialise(FALSE);
        bitmap_ = FreeImage_Load(FIF_PNG, png.string().c_str(), 0);
        if (!bitmap_) throw std::runtime_error("cannot read " + png.string());
    }
    ~SavedFrame() { FreeImage_Unload(bitmap_); }
    SavedFrame(const SavedFrame&) = delete;
    SavedFrame& operator=(const SavedFrame&) = delete;

    int width() const { return static_cast<int>(FreeImage_GetWidth(bitmap_)); }
    int height() const { return static_cast<int>(FreeImage_GetHeight(bitmap_)); }
    uint32_t rgb(int x, int y) const {
        RGBQUAD c{};
        FreeImage_GetPixelColor(bitmap_, static_cast<unsigned>(x),
                                static_cast<unsigned>(height() - 1 - y), &c);
        return (uint32_t{c.rgbRed} << 16) | (uint32_t{c.rgbGreen} << 8) | c.rgbBlue;
    }

private:
    FIBITMAP* bitmap_ = nullptr;
};

}  // namespace trevok::testing
