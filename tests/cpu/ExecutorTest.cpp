#include "ModuleFixture.h"
#include "support/Recorder.h"

#include "cpu/Executor.h"
#include "runtime/Errors.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>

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
        {0, "info Program has ended", 1},       {1, nullptr, 0},  // End: silent
        {2, "error Integer divide by zero", 0}, {3, "error Stack overflow!", 0},
        {4, "error Illegal memory address", 0},  // null pointer
        {5, "error Illegal instruction", 0},    {6, "error Unknown runtime exception", 0},
        {7, "error Illegal memory address", 0},  // outside guest memory
        {8, "error Illegal memory address", 0},  // a write into a runtime stub
        {0, "info Program has ended", 1},        // ... which is still intact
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

namespace trevok {
namespace {

float TestHalve(float x) { return x * 0.5f; }
int32_t TestDigits(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) {
    return a * 100000 + b * 10000 + c * 1000 + d * 100 + e * 10 + f;
}
float TestScale(int32_t a, float b) { return static_cast<float>(a) * b; }
int32_t* pointerSeen = nullptr;
void TestPointer(int32_t* p) { pointerSeen = p; }
void TestFail() { raise("Test failure"); }

const char kHalve[] = "#TestHalve#x";
const char kDigits[] = "%TestDigits%a%b%c%d%e%f";
const char kScale[] = "#TestScale%a#b";
const char kPointer[] = "TestPointer%p";
const char kFail[] = "TestFail";

std::vector<TestEntry> callEntries() {
    return {{kHalve, handler<&TestHalve>()}, {kDigits, handler<&TestDigits>()},
            {kScale, handler<&TestScale>()}, {kPointer, handler<&TestPointer>()},
            {kFail, handler<&TestFail>()},   {kTestMode, handler<&TestMode>()}};
}

TEST(Executor, MarshalsArgumentsAndResultsExactly) {
    selectedMode = 0;
    LinkedModule module("cpu_calls", callEntries());
    RecordingDebugger debugger;
    module.run(debugger);
    EXPECT_EQ(debugger.events(), std::vector<std::string>{"info Program has ended"});
    EXPECT_EQ(std::bit_cast<uint32_t>(module.global<float>("halved")),
              std::bit_cast<uint32_t>(1.5f));
    EXPECT_EQ(module.global<float>("halvedTenTimes"), 1.0f);
    EXPECT_EQ(std::bit_cast<uint32_t>(module.global<float>("scaled")),
              std::bit_cast<uint32_t>(3 * 0.1f));
    EXPECT_EQ(module.global<int32_t>("digits"), 123456);
    EXPECT_EQ(module.global<int32_t>("total"), 4950 * 100001);  // sum of i * 100000 + i
    EXPECT_EQ(module.global<int32_t>("finished"), 1);
}

TEST(Executor, GuestFloatingPointRunsAtSinglePrecisionWithExceptionsMasked) {
    selectedMode = 0;
    LinkedModule module("cpu_calls", callEntries());
    RecordingDebugger debugger;
    module.run(debugger);
    uint16_t control = module.global<uint16_t>("fpuControl");
    EXPECT_EQ(control & 0x3F, 0x3F) << std::hex << control;  // all exceptions masked
    EXPECT_EQ(control & 0x300, 0) << std::hex << control;    // 24-bit precision
    EXPECT_EQ(control & 0xC00, 0) << std::hex << control;    // round to nearest
    // A double division in the x87 unit is rounded to a single's mantissa.
    EXPECT_EQ(module.global<double>("third"), static_cast<double>(1.0f / 3.0f));
}

TEST(Executor, HandlerErrorsAndBadPointersEndTheRunAtTheCall) {
    struct Case {
        int32_t mode;
        const char* event;
        int32_t finished;
    } cases[] = {
        {1, "error Illegal memory address", 0},  // a pointer argument outside guest memory
        {2, "error Test failure", 0},
        {3, "info Program has ended", 1},  // a pointer into guest memory reaches the handler
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        selectedMode = c.mode;
        pointerSeen = nullptr;
        LinkedModule module("cpu_calls", callEntries());
        RecordingDebugger debugger;
        module.run(debugger);
        EXPECT_EQ(debugger.events(), std::vector<std::string>{c.event});
        EXPECT_EQ(module.global<int32_t>("finished"), c.finished);
        if (c.mode == 3) {
            EXPECT_EQ(pointerSeen, &module.global<int32_t>("finished"));
        }
    }
}

// Programs run in the processor's user level: privileged and system
// instructions end them instead of running (or being skipped).
TEST(Executor, PrivilegedAndSystemInstructionsEndTheProgram) {
    const std::pair<const char*, const char*> cases[] = {
        {"1", "in"},    {"2", "out"}, {"3", "cli"},  {"4", "sti"},   {"5", "rdmsr"},
        {"6", "wrmsr"}, {"9", "int"}, {"10", "hlt"}, {"11", "int3"},
    };
    for (const auto& [line, name] : cases) {
        LinkedModule module("cpu_privileged");
        RecordingDebugger debugger;
        module.run(debugger, line);
        EXPECT_EQ(debugger.events(), std::vector<std::string>{"error Unknown runtime exception"})
            << name;
    }
    for (const char* line : {"7", "8"}) {  // syscall, sysenter
        LinkedModule module("cpu_privileged");
        RecordingDebugger debugger;
        module.run(debugger, line);
        EXPECT_EQ(debugger.events(), std::vector<std::string>{"error Illegal instruction"}) << line;
    }
}

// A loop that never calls a command still ends on an end request.
TEST(Executor, RequestEndStopsATightLoop) {
    LinkedModule module("cpu_spinner");
    RecordingDebugger debugger;
    const std::string file = ::testing::TempDir() + "spinner-" + std::to_string(getpid());
    std::thread ender([&debugger] {
        for (int i = 0; i < 20000 && debugger.events().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // well into the loop
        runtimeGetRuntime()->requestEnd();
    });
    module.run(debugger, "loop " + file);
    ender.join();
    // requestEnd detaches the debugger: nothing follows the program's log.
    EXPECT_EQ(debugger.events(), std::vector<std::string>{"log running away"});
    std::remove(file.c_str());
}

// Work that calls no command for many slice periods is never interrupted:
// the emulator cannot say exactly where a stopped program was, so resuming
// one would rerun code on a stack that has moved on.
TEST(Executor, QuietWorkLongerThanASlicePeriodRunsToTheRightAnswer) {
    uint32_t expected = 1;
    for (uint32_t round = 0; round < 300000; ++round)
        for (uint32_t k = 0; k < 1000; ++k) expected = expected * 1664525u + round + k;

    LinkedModule module("cpu_spinner");
    RecordingDebugger debugger;
    const std::string file = ::testing::TempDir() + "quiet-" + std::to_string(getpid());
    const auto started = std::chrono::steady_clock::now();
    module.run(debugger, "compute " + file);
    const auto took = std::chrono::steady_clock::now() - started;

    std::ifstream in(file);
    std::string line, last;
    int lines = 0;
    while (std::getline(in, line)) last = line.substr(0, line.find('\r')), ++lines;
    EXPECT_EQ(lines, 2001);
    EXPECT_EQ(last, std::to_string(static_cast<int32_t>(expected)));
    // Otherwise the test says nothing about slices.
    EXPECT_GT(took, std::chrono::milliseconds(3 * GuestLimits::kSliceMs));
    std::remove(file.c_str());
}

TEST(Executor, RequestEndFromAnotherThreadStopsAProgramWaitingInDelay) {
    LinkedModule module("cpu_waits");
    RecordingDebugger debugger;
    // Once the program is looping in Delay (an earlier end request would
    // stop it before its entry, which is a different path).
    std::atomic_ref<int32_t> rounds(module.global<int32_t>("rounds"));
    std::thread ender([&rounds] {
        for (int i = 0; i < 10000 && rounds.load() < 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        runtimeGetRuntime()->requestEnd();
    });
    module.run(debugger);
    ender.join();
    EXPECT_TRUE(debugger.events().empty());
    EXPECT_GE(rounds.load(), 3);
}

}  // namespace
}  // namespace trevok

#include "support/CallCommand.h"

namespace trevok {
namespace {

uint32_t bits(float value) { return std::bit_cast<uint32_t>(value); }

TEST(Executor, FloatCommandsRoundTripExactlyThroughTheGuest) {
    LinkedModule module("cpu_floats");
    RecordingDebugger debugger;
    module.run(debugger);
    ASSERT_EQ(debugger.events(), std::vector<std::string>{"info Program has ended"});
    const float angles[4] = {30.0f, 45.0f, -90.0f, 0.1f};
    for (int i = 0; i < 4; ++i) {
        uint32_t expected = testing::call("_fsin", {bits(angles[i])});
        EXPECT_EQ(bits((&module.global<float>("sines"))[i]), expected) << angles[i];
    }
    EXPECT_EQ((&module.global<float>("sines"))[0], 0.5f);
    testing::call("_fseedrnd", {7});
    for (int i = 0; i < 3; ++i) {
        uint32_t expected = testing::call("_frnd", {bits(-2.5f), bits(10.0f)});
        EXPECT_EQ(bits((&module.global<float>("randoms"))[i]), expected) << i;
    }
}

}  // namespace
}  // namespace trevok
