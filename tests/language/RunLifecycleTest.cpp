#include "GuestCalls.h"

#include "language/Objects.h"
#include "language/TrackedBlocks.h"
#include "support/Recorder.h"

namespace trevok::testing {
namespace {

// A program that leaves strings, objects and an array behind; the run's
// close frees them all and the next run starts from clean counts.
TEST(LanguageRun, CloseFreesWhatAProgramLeftAndTheNextRunStartsClean) {
    GuestData data;
    uint32_t* type = data.objectType({tagWord("__trStrType")});
    uint32_t* array = data.words({0, 3, 1, 9});
    uint32_t* variable = data.words({0});
    RecordingDebugger debugger;

    runNative(
        [&] {
            call("__trStrStore", {word(variable), str("kept in a variable")});
            uint32_t object = call("__trObjNew", {word(type)});
            guestPointer<trObject>(object)->fieldWords()[0] = str("field");
            call("__trDimArray", {word(array)});
            guestPointer<uint32_t>(array[0])[3] = str("element");
            call("_fseedrnd", {word(99)});
            EXPECT_EQ(liveStringCount(), 3u);
            EXPECT_EQ(activeObjectCount(), 1u);
        },
        &debugger);
    EXPECT_EQ(liveStringCount(), 0u);
    EXPECT_EQ(trackedBlockCount(), 0u);
    EXPECT_EQ(array[0], 0u);

    std::string report;
    float firstRandom = 0;
    *variable = 0;  // the module's data would be loaded afresh
    runNative(
        [&] {
            ::testing::internal::CaptureStderr();
            call("_fruntimestats");
            report = ::testing::internal::GetCapturedStderr();
            firstRandom = asFloat(call("_frnd", {word(0.0f), word(1.0f)}));
            EXPECT_EQ(call("__trObjFirst", {word(type)}), 0u);
        },
        &debugger);
    EXPECT_EQ(report, "Active strings:0\nActive objects:0\nUnreleased Objects:0\n");
    EXPECT_EQ(firstRandom, 0.35565948486328125f);
}

// A runtime error from a support routine ends the run like any other.
TEST(LanguageRun, DataErrorsEndTheRunWithTheirText) {
    GuestData data;
    uint32_t* table = data.words({0});
    RecordingDebugger debugger;
    runNative(
        [&] {
            call("__trRestore", {word(table)});
            call("__trReadInt");
            ADD_FAILURE() << "the read must not return";
        },
        &debugger);
    EXPECT_EQ(debugger.events(), std::vector<std::string>{"error Out of data"});
}

}  // namespace
}  // namespace trevok::testing
