// Every program in tests/basic/programs/ is compiled (with checks, without
// and with debugger hooks, as a module and as a native module), launched as
// the runtime launches programs, and what it logs compared with NAME.out:
// its DebugLog lines, then "Program has ended" or "error: TEXT". A program that returns must have
// given back every string and every reference to a deleted object.
#include "BasicCompiler.h"
#include "cpu/Loader.h"
#include "cpu/NativeProgram.h"
#include "language/Objects.h"
#include "language/String.h"
#include "runtime/CommandRegistry.h"
#include "runtime/SilentDebugger.h"
#include "trevok/runtime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace trevok::basic {
namespace {

namespace fs = std::filesystem;

// Compiles Basic programs, links and runs them inside the test process, and compares what a
// debugger object hears with the expected text. A Compilation goes through linkProgram(), which
// gives the entry address, and runProgram() then reports to a LoggingDebugger that gathers the
// log, the place of an error and the counts of what was left behind. One suite runs the programs
// that have an .out file in four variants; the other checks, for the module and native tiers,
// where errors are placed and how faults end a program. The command registry is shared by the
// process, so linking clears it first.
std::string programsFolder() { return std::string(TREVOK_SOURCE_DIR) + "/tests/basic/programs"; }

// The list comes from the .out files, so a .tb without one is not run by itself, and subfolders
// such as debug/ are not entered. A directory is read in no fixed order, hence the sort, which
// keeps the test order steady.
std::vector<std::string> programNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(programsFolder()))
        if (entry.path().extension() == ".out") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Read as binary so that the comparison is byte for byte, line endings included. A file that
// cannot be opened gives an empty text, not an error.
std::string readText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Use a new object for each run: the log only grows and no field is reset. Log lines, errors and
// the closing message go into one text, so their order is checked as well.
class LoggingDebugger final : public SilentDebugger {
public:
    void onLog(const char* text) override { log += std::string(text) + "\n"; }
    void onError(const char* text) override {
        log += "error: " + std::string(text) + "\n";
        // There may be no location, and a string cannot be made from a null pointer. It is kept
        // out of the log so that the log reads the same whatever the build can tell about places.
        const char* where = runtimeErrorLocation();
        location = where ? where : "";
    }
    std::string location;
    void onInfo(const char* text) override {
        log += std::string(text) + "\n";
        // The program has returned and the language module is still open.
        liveStrings = liveStringCount();
        // Objects not yet released include the active ones; what remains was deleted but is still
        // referred to. With 5 unreleased and 3 active, 2 such objects are left.
        referencesToDeleted = unreleasedObjectCount() - activeObjectCount();
        ended = true;
    }
    std::string log;
    bool ended = false;
    size_t liveStrings = 0, referencesToDeleted = 0;
};

// Links what the compilation made (the module, and its native code when
// there is some); 0 with the reason when it cannot run.
uint32_t linkProgram(const Compilation& compilation, std::string& failure) {
    CommandRegistry::instance().clear();
    const LinkTable table = buildLinkTable(*runtimeGetRuntime());
    LinkResult linked = linkModule(compilation.module, table);
    if (!linked.ok()) {
        failure = linked.message();
        return 0;
    }
    // Comes after the module is linked because loading native code needs the module's entry
    // address.
    if (!compilation.native.empty())
        failure = loadNativeProgram(compilation.native, linked.entry, table);
    // When there is no native code, `failure` still holds what the caller passed in, so it must
    // arrive empty or a good link would be answered with 0.
    return failure.empty() ? linked.entry : 0;
}

struct Variant {
    const char* name;
    GeneratorOptions options;
};

class Programs : public ::testing::TestWithParam<std::string> {};

TEST_P(Programs, LogWhatTheyShould) {
    const std::string name = GetParam();
    const std::string expected = readText(fs::path(programsFolder()) / (name + ".out"));
    static const BuiltinTable builtins = runtimeBuiltins();
    // The options are, in order, debugger hooks, checks and native code. All four variants have
    // checks on and must produce the same log.
    for (const Variant& variant :
         {Variant{"checked", {false, true}}, Variant{"debug", {true, true}},
          Variant{"native", {false, true, true}}, Variant{"native debug", {true, true, true}}}) {
        SCOPED_TRACE(variant.name);
        Compilation compilation = compileProgram(name + ".tb", folderReader(programsFolder()),
                                                 builtins, variant.options, true);
        // Reports every diagnostic without stopping, so they are all seen before the assertion
        // below leaves the test. A diagnostic fails the test even if the compilation counts as ok.
        for (const Diagnostic& d : compilation.frontEnd.diagnostics)
            ADD_FAILURE() << formatDiagnostic(d, compilation.frontEnd.program->sources);
        ASSERT_TRUE(compilation.ok()) << compilation.internalError;
        std::string failure;
        uint32_t entry = linkProgram(compilation, failure);
        ASSERT_NE(entry, 0u) << failure;
        LoggingDebugger debugger;
        runtimeGetRuntime()->runProgram(entry, "", &debugger, true, 0);
        EXPECT_EQ(debugger.log, expected);
        // A program that stops with an error never reaches the closing message, so its counts were
        // not taken and are not judged.
        if (debugger.ended) {
            EXPECT_EQ(debugger.liveStrings, 0u) << "strings left behind";
            EXPECT_EQ(debugger.referencesToDeleted, 0u)
                << "references to deleted objects left behind";
        }
    }
}

// Compiles and runs a program of programs/; answers the debugger's record.
void compileAndRun(const std::string& name, const GeneratorOptions& options,
                   LoggingDebugger& debugger) {
    // An assertion that fails here returns from this function only. The caller carries on with an
    // empty record, and its own comparisons then fail too.
    Compilation compilation =
        compileProgram(name, folderReader(programsFolder()), runtimeBuiltins(), options, true);
    ASSERT_TRUE(compilation.ok()) << compilation.internalError;
    std::string failure;
    uint32_t entry = linkProgram(compilation, failure);
    ASSERT_NE(entry, 0u) << failure;
    runtimeGetRuntime()->runProgram(entry, "", &debugger, true, 0);
}

class BasicDebugBuild : public ::testing::TestWithParam<bool> {};  // native or not

TEST_P(BasicDebugBuild, RuntimeErrorNamesTheBasicFileLineAndCallers) {
    LoggingDebugger debugger;
    compileAndRun("debug/main.tb", {true, true, GetParam()}, debugger);
    EXPECT_EQ(debugger.log, "start\nerror: Object does not exist\n");
    // Innermost first: the runtime function that raised the error, then each Basic caller with the
    // file and line it had reached. File names keep the folder the program was compiled under.
    EXPECT_EQ(debugger.location,
              "in _trNullObjEx, called from area at debug/shapes.tb:4\n"
              "called from total at debug/main.tb:10\n"
              "called from main program at debug/main.tb:16");
}

TEST_P(BasicDebugBuild, WithoutHooksTheErrorStillNamesTheEntryAndFunction) {
    LoggingDebugger debugger;
    compileAndRun("debug/main.tb", {false, true, GetParam()}, debugger);
    EXPECT_EQ(debugger.log, "start\nerror: Object does not exist\n");
    // Only the start is compared, since without hooks the rest of the location is not held to a
    // fixed text.
    EXPECT_NE(debugger.location.find("in _trNullObjEx, called from "), std::string::npos)
        << debugger.location;
}

// Faults of the program's own code, in both tiers: the module tier's
// emulator and the native tier's window give the same runtime errors.
TEST_P(BasicDebugBuild, FaultsOfTheProgramsOwnCodeEndItWithTheirErrors) {
    struct Case {
        const char* what;
        const char* source;
        const char* log;
        const char* place;  // in the location without hooks
    };
    // In the array rows "before" without "after" shows that the program ran up to the bad access
    // and no further. An empty place is found in any location, so the last two rows check only the
    // log.
    const Case cases[] = {
        {"write far past an array (no checks)",
         "Dim a%(10)\nDebugLog \"before\"\na(400000000) = 1\nDebugLog \"after\"\n",
         "before\nerror: Illegal memory address\n", "__MAIN+0x"},
        {"read far before an array (no checks)",
         "Dim a%(10)\nDebugLog \"before\"\nDebugLog a(-300000000)\n",
         "before\nerror: Illegal memory address\n", "__MAIN+0x"},
        {"recursion without end",
         "Function deeper%(n%)\n    Return deeper(n + 1) + 1\nEnd Function\nDebugLog deeper(0)\n",
         "error: Stack overflow!\n", ""},
        {"division by zero in a function",
         "Function divide%(a%, b%)\n    Return a Mod b\nEnd Function\nDebugLog divide(7, 0)\n",
         "error: Integer divide by zero\n", ""},
    };
    static const BuiltinTable builtins = runtimeBuiltins();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Answers with the row's source whatever name is asked for, so fault.tb need not exist on
        // disk.
        FileReader reader = [&](const std::string&) {
            return std::optional<std::string>(c.source);
        };
        // Checks are off, so a bad index is not caught by generated code and the fault itself has
        // to become the runtime error.
        Compilation compilation =
            compileProgram("fault.tb", reader, builtins, {false, false, GetParam()}, true);
        ASSERT_TRUE(compilation.ok()) << compilation.internalError;
        std::string failure;
        uint32_t entry = linkProgram(compilation, failure);
        ASSERT_NE(entry, 0u) << failure;
        LoggingDebugger debugger;
        runtimeGetRuntime()->runProgram(entry, "", &debugger, false, 0);
        EXPECT_EQ(debugger.log, c.log);
        EXPECT_NE(debugger.location.find(c.place), std::string::npos) << debugger.location;
    }
}

INSTANTIATE_TEST_SUITE_P(Tiers, BasicDebugBuild, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "native" : "module";
                         });

// Program names become test names, and GoogleTest accepts only letters, digits and underscores
// there, so an .out file must be named accordingly.
INSTANTIATE_TEST_SUITE_P(Basic, Programs, ::testing::ValuesIn(programNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

}  // namespace
}  // namespace trevok::basic
