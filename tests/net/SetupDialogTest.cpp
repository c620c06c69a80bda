// StartNetGame's dialog in runner processes, worked by replay scripts with
// the keyboard and the mouse; message boxes are answered by the recording
// backend and logged to a file.
#include "net/RunnerProcess.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

namespace trevok::testing {
namespace {

// A replay script of input at frame 0 (the dialog presents no frames), one
// statement a line, each ending in "at frame 0 time T" written here.
class Script {
public:
    Script& at(int32_t millis, const std::string& statement) {
        text_ += statement + " at frame 0 time " + std::to_string(millis) + "\n";
        return *this;
    }
    // A key down and up again 20 ms later.
    Script& key(int32_t millis, const std::string& name) {
        return at(millis, "key-down " + name).at(millis + 20, "key-up " + name);
    }
    Script& click(int32_t millis, int32_t x, int32_t y) {
        return at(millis, "mouse-move " + std::to_string(x) + " " + std::to_string(y))
            .at(millis + 10, "mouse-down 1")
            .at(millis + 30, "mouse-up 1");
    }
    fs::path write(const fs::path& path) const {
        std::ofstream(path) << "trevok-replay 1\n" << text_;
        return path;
    }

private:
    std::string text_;
};

// Runs the dialog module under a script; its boxes go to DIR/PART.boxes.
Runner dialogRunner(const fs::path& dir, const std::string& part, const Script& script) {
    fs::path scriptPath = script.write(dir / (part + ".rpl"));
    setenv("TREVOK_MESSAGEBOX_LOG", (dir / (part + ".boxes")).c_str(), 1);
    Runner runner(dir, "net_mp_dialog", {part}, {"--replay", scriptPath.string()});
    unsetenv("TREVOK_MESSAGEBOX_LOG");
    return runner;
}

TEST(SetupDialog, CancelledItLeavesNoGameAndThePictureAsItWas) {
    ScratchDirectory dir("trevok-dialog");
    GamePort port;
    // Tab from the connection list to Cancel (every control between is
    // disabled until a connection is chosen), then Enter.
    Runner program = dialogRunner(dir.path(), "cancel", Script().key(200, "tab").key(400, "enter"));
    EXPECT_EQ(program.wait(), 1);
    std::vector<std::string> log = program.lines();
    ASSERT_EQ(log.size(), 3u) << program.errors();
    EXPECT_EQ(log[1], "start 0");
    EXPECT_EQ(log[2], "after" + log[0].substr(log[0].find(' ')));
    EXPECT_NE(program.errors().find("Multiplayer game not started"), std::string::npos)
        << program.errors();
}

TEST(SetupDialog, ACreatedGameIsJoinedThroughTheDialogOfAnotherProcess) {
    ScratchDirectory dir("trevok-dialog");
    GamePort port;
    // Keyboard: choose the network, Tab to the create button, press it with
    // no name (a box says so), Shift+Tab back to the name, type it, Enter.
    Script create;
    create.key(200, "down").key(400, "tab").key(500, "tab").key(600, "space");
    create.at(700, "key-down lshift").key(720, "tab").at(760, "key-up lshift");
    int32_t at = 800;
    for (const char* letter : {"d", "u", "e", "l"}) create.key(at += 40, letter);
    create.key(at + 100, "enter");
    Runner host = dialogRunner(dir.path(), "create", create);
    ASSERT_TRUE(host.logs("ready")) << host.errors();
    EXPECT_EQ(slurp(dir.path() / "create.boxes"),
              "DirectPlay Request\tPlease enter a name for the new game\n");

    // Mouse: open the connection list, choose the network, double-click
    // the first game.
    Script join;
    join.click(200, 150, 59).click(400, 150, 89).click(1500, 150, 102).click(1600, 150, 102);
    Runner joiner = dialogRunner(dir.path(), "join", join);
    EXPECT_EQ(joiner.wait(), 0) << joiner.errors();
    EXPECT_EQ(host.wait(), 0) << host.errors();
    EXPECT_EQ(joiner.lines(),
              (std::vector<std::string>{"start 1", "msg 100 hana ", "msg 6 hana welcome"}));
    EXPECT_EQ(host.lines(),
              (std::vector<std::string>{"start 2", "ready", "msg 100 jo ", "msg 5 jo hello"}));
    EXPECT_FALSE(fs::exists(dir.path() / "join.boxes")) << slurp(dir.path() / "join.boxes");
}

}  // namespace
}  // namespace trevok::testing
