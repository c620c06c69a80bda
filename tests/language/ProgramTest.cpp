/*
 * Runs a compiled module under a recording debugger and compares the whole event list in order, so
 * a missing, extra or swapped line fails just as a wrong value does.
 */
#include "cpu/ModuleFixture.h"
#include "language/Objects.h"
#include "language/String.h"
#include "language/TrackedBlocks.h"
#include "support/Recorder.h"

namespace trevok::testing {
namespace {

TEST(LanguageProgram, CompiledCodeReachesTheLanguageRuntime) {
    LinkedModule program("language_program");
    ASSERT_NE(program.entry(), 0u);
    RecordingDebugger debugger;
    program.run(debugger);

    const std::vector<std::string> expected = {
        "log sum 19",
        "log float 5.500000",
        "log text 12",
        "log rnd 0.355659",
        "log sin 1.000000",
        "log negative -25.",
        "log upper HELLO",
        "log compare -1",
        "log mid ell",
        "log last [3,\"33\",1.500000]",
        "log first [1,\"11\",0.500000]",
        "log held 0",
        "log elements 5",
        "info Program has ended",
    };
    EXPECT_EQ(debugger.events(), expected);
    // Counted after the run has returned, so strings and blocks the program itself did not release
    // must be gone too.
    EXPECT_EQ(liveStringCount(), 0u);
    EXPECT_EQ(trackedBlockCount(), 0u);
}

}  // namespace
}  // namespace trevok::testing
