// Running a compiled module in the test's own process under a replay script,
// and reading its globals, arrays and objects by name between frames:
//
//     ReplayRun run(moduleFile("pelkin_varlo_module"),
//                   "hold right from frame 10 to 200; press space at frame 50");
//     ASSERT_TRUE(run.advanceTo(120));
//     EXPECT_EQ(run.state().integer("score"), 0);
//     ObjectRef player = run.state().object("player");
//     EXPECT_GT(run.state().integerField(player, 0), 80);
//     run.runToEnd();
//
// The program runs on the virtual clock with no window shown; it waits inside
// the Flip of the frame asked for (or before its modules close, once it has
// ended) while the test reads. The script language is docs/replay-format.md;
// its first line may be left out here.
#pragma once

#include "launch/ModuleFile.h"
#include "replay/SteppedRun.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace trevok::testing {

using replay::FrameOptions;
using replay::ObjectRef;
using replay::ProgramState;

// A script from its text; "trevok-replay 1" goes in front when it is not
// there. A malformed script throws replay::ScriptError naming the line.
inline replay::Script replayScript(std::string_view text) {
    std::string whole(text);
    if (!whole.starts_with("trevok-replay")) whole = "trevok-replay 1\n" + whole;
    return replay::parseScript(whole);
}

// Reads and links a module file (or a bound executable); throws
// std::runtime_error with the reason when it cannot be run.
inline replay::LoadedModule loadModule(const std::string& path) {
    std::string failure;
    auto module = replay::loadModuleFile(path, &failure);
    if (!module) throw std::runtime_error(failure);
    return std::move(*module);
}

class ReplayRun : public replay::SteppedRun {
public:
    // Each run links its own copy of the module, so its globals start fresh.
    ReplayRun(const std::string& modulePath, std::string_view script, FrameOptions options = {})
        : SteppedRun(loadModule(modulePath), replayScript(script), std::move(options)) {}
    ReplayRun(const std::string& modulePath, replay::Script script, FrameOptions options = {})
        : SteppedRun(loadModule(modulePath), std::move(script), std::move(options)) {}
};

}  // namespace trevok::testing
