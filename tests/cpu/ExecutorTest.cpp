#include "ModuleFixture.h"
#include "support/Recorder.h"

#include "runtime/Errors.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace trevok {
namespace {

using testing::LinkedModule;
using testing::RecordingDebugger;
using testing::TestEntry;

int32_t selectedMode = 0;
int32_t TestMode() { return selectedMode; }
const char kTestMode[] = "%TestMode";

struct EndCase {
    int32_t mode;
    const char* lastEvent;  // null: no final report at all
    int32_t reached;
};

TEST(Executor, EndsRunsTheWayTheProgramEnds) {
    const EndCase cases[] = {
        {0, "info Program has ended", 1},
        {1, nullptr, 0},  // End: silent
        {2, "error Integer divide by zero", 0},
        {3, "error Stack overflow!", 0},
        {4, "error Illegal memory address", 0},  // null pointer
        {5, "error Illegal instruction", 0},
        {6, "error Unknown runtime exception", 0},
        {7, "error Illegal memory address", 0},  // outside guest memory
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.mode);
        selectedMode = c.mode;
        LinkedModule module("cpu_ends", {{kTestMode, handler<&TestMode>()}});
        RecordingDebugger debugger;
        module.run(debugger);
        auto events = debugger.events();
        if (c.lastEvent) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events.back(), c.lastEvent);
        } else {
            EXPECT_TRUE(events.empty());
        }
        EXPECT_EQ(module.global<int32_t>("reached"), c.reached);
    }
}

}  // namespace
}  // namespace trevok
