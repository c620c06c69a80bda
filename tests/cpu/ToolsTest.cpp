// trevok-run, trevok-module and the bound trevok executable, run as the
// separate processes they are.
#include "ModuleFixture.h"
#include "support/CommandRun.h"
#include "support/PeWriter.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace trevok {
namespace {

namespace fs = std::filesystem;
using testing::modulePath;

using Outcome = testing::CommandOutcome;

using testing::slurp;

// The pattern has to cover the whole text, not just a part of it, so extra output fails the match.
// Literal plus signs and backslashes in expected messages need escaping.
bool matches(const std::string& text, const std::string& pattern) {
    return std::regex_match(text, std::regex(pattern));
}

bool startsWith(const std::string& text, const std::string& start) {
    return text.starts_with(start);
}

std::string tool(const std::string& name) { return std::string(TREVOK_BUILD_DIR) + "/bin/" + name; }

class Tools : public testing::CommandTest {
protected:
    Tools() : CommandTest("trevok-cpu-tools") {}
};

TEST_F(Tools, RunnerExitStatusTellsHowTheProgramEnded) {
    // errorText may stand anywhere in the error output, so a case can name just the telling part
    // of a longer report.
    struct Case {
        std::string arguments;
        int status;
        std::string errorText;
    } cases[] = {
        {modulePath("cpu_plain"), 0, "Program has ended\n"},
        {modulePath("cpu_ender"), 0, ""},
        {"--debug " + modulePath("cpu_divide") + " a b", 1, "Integer divide by zero\n"},
        {modulePath("cpu_ends"), 2, "Can't find symbol: _ftestmode\n"},
        {modulePath("no-such-module"), 2, "Unable to run Trevok Basic module"},
        {tool("trevok-run"), 2, "Unable to run Trevok Basic module\n"},  // not a module
        {"", 3, "usage"},
        {"--debug", 3, "usage"},
        // Arguments after the module, joined by single blanks, are the command line.
        {modulePath("cpu_echoargs") + " -a  b", 1, "args:-a b\n"},
        {modulePath("cpu_echoargs"), 1, "args:\n"},
    };
    for (const Case& c : cases) {
        Outcome outcome = run(tool("trevok-run") + " " + c.arguments);
        EXPECT_EQ(outcome.status, c.status) << c.arguments << "\n" << outcome.err;
        // Empty text needs a branch of its own: searching for an empty string succeeds in any
        // output, so the check below would accept an unexpected message.
        if (c.errorText.empty()) {
            EXPECT_EQ(outcome.err, "") << c.arguments;
        } else {
            EXPECT_NE(outcome.err.find(c.errorText), std::string::npos) << c.arguments << "\n"
                                                                        << outcome.err;
        }
    }
}

TEST_F(Tools, ModulesWrittenInCRunThroughTheRuntime) {
    // The log is compared as a whole, so a missing, extra or reordered line fails. finalText is
    // just the beginning of the error output when the program fails.
    struct Case {
        const char* module;
        std::string log;  // standard output: one DebugLog line each
        int status;
        std::string finalText;
    } cases[] = {
        {"cpu_hello", "Hello from a module\n", 0, "Program has ended\n"},
        {"cpu_numbers",
         "int -42\nfloat 1.500000\nnegative -2.\nlarge 1.e+007\nparsed -84\n"
         "parsed 150.000000\nvariable kept\ncompare 1\n",
         0, "Program has ended\n"},
        {"cpu_objects", "sum 6\nleft 2\n[0,\"\",0.000000]\n", 0, "Program has ended\n"},
        {"cpu_arrays", "50\ncell\n1\n7\n", 0, "Program has ended\n"},
        {"cpu_data", "5\n2\n12\n5\n2.750000\n12\n", 1, "Out of data\n"},
        {"cpu_failing", "before\n", 1, "Custom failure\n"},
    };
    for (const Case& c : cases) {
        Outcome outcome = run(tool("trevok-run") + " " + modulePath(c.module));
        EXPECT_EQ(outcome.out, c.log) << c.module;
        EXPECT_EQ(outcome.status, c.status) << c.module;
        // An error's text comes first, then where it happened.
        EXPECT_EQ(outcome.err.substr(0, c.finalText.size()), c.finalText) << c.module;
        // A normal end may print nothing beyond its final text, while a failed run must add at
        // least one indented line that says where it happened.
        if (c.status == 0) EXPECT_EQ(outcome.err, c.finalText) << c.module;
        else EXPECT_NE(outcome.err.find("\n  in "), std::string::npos) << outcome.err;
    }
}

TEST_F(Tools, RunnerEndsTheProgramOnSigint) {
    std::string out = (work_ / "out").string();
    std::string runner = tool("trevok-run");
    std::string module = modulePath("cpu_logwait");
    pid_t child = fork();
    if (child == 0) {
        // Redirected before the exec, because the new program inherits the open descriptor and its
        // output then lands in the file that the parent polls.
        freopen(out.c_str(), "w", stdout);
        execl(runner.c_str(), runner.c_str(), module.c_str(), static_cast<char*>(nullptr));
        // Reached just when the exec fails. Leaving at once keeps the child from going on as a
        // second copy of the test process, and 127 makes the parent's status check fail.
        _exit(127);
    }
    // Must come before the kill: if fork fails, child is -1, and signalling process -1 would reach
    // every process this user may signal.
    ASSERT_GT(child, 0);
    // Waits for the program's own line, up to 10000 pauses of 1 ms, so about ten seconds or more.
    // A signal sent right after the fork could hit a process that has not started the module yet.
    // It also needs the runner to get the line into the file while it is still running.
    for (int i = 0; i < 10000 && slurp(out).find("waiting") == std::string::npos; ++i) usleep(1000);
    kill(child, SIGINT);
    int raw = 0;
    waitpid(child, &raw, 0);
    // Tells a handled signal from the default action, which would end the process by SIGINT and
    // leave no exit status to compare.
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    EXPECT_EQ(slurp(out), "waiting\n");
}

TEST_F(Tools, BoundExecutableRunsTheModuleStoredInItsOwnFile) {
    fs::path exe = work_ / "game";
    fs::path boxes = work_ / "boxes";
    // bind takes the runtime executable, then the module, and writes a new file. The program ends
    // with an error in the run below, yet the stand-alone executable exits with 0, so the message
    // log is what shows the outcome.
    ASSERT_EQ(run(tool("trevok-module") + " bind " + tool("trevok") + " " +
                  modulePath("cpu_divide") + " -o " + exe.string())
                  .status,
              0);
    Outcome outcome = run("TREVOK_MESSAGEBOX_LOG=" + boxes.string() + " " + exe.string() + " -a b");
    EXPECT_EQ(outcome.status, 0);
    // A log line is the title, a tab and the text, with a line break inside the text written as a
    // backslash and an n. Four backslashes in the source become two in the pattern, which match
    // the single one in the log. The last \n is the real end of the line.
    EXPECT_TRUE(
        matches(slurp(boxes), "Error!\tInteger divide by zero\\\\nat __MAIN\\+0x[0-9a-f]+\n"));

    // Binding again replaces the stored module instead of adding one.
    fs::path rebound = work_ / "rebound";
    ASSERT_EQ(run(tool("trevok-module") + " bind " + exe.string() + " " + modulePath("cpu_ends") +
                  " -o " + rebound.string())
                  .status,
              0);
    // (Sizes differ by the module's growth, give or take the 8-byte alignment of the tables.)
    auto grown =
        static_cast<int64_t>(fs::file_size(rebound)) - static_cast<int64_t>(fs::file_size(exe));
    // The module's own growth, which may be negative. If the new module is 1000 bytes larger, the
    // executable may grow by 992 to 1008 bytes. Had the old module stayed inside, the difference
    // would be off by about its whole size.
    auto moduleGrown = static_cast<int64_t>(fs::file_size(modulePath("cpu_ends"))) -
                       static_cast<int64_t>(fs::file_size(modulePath("cpu_divide")));
    EXPECT_LE(std::abs(grown - moduleGrown), 8);
    // The log is compared as a whole, so the one left by the previous run is removed first.
    fs::remove(boxes);
    outcome = run("TREVOK_MESSAGEBOX_LOG=" + boxes.string() + " " + rebound.string());
    EXPECT_EQ(outcome.status, 0);  // a missing symbol ends the process with 0
    EXPECT_EQ(slurp(boxes), "Error\tCan't find symbol: _ftestmode\n");

    // The program gets everything after its path; only the outer blanks go.
    fs::path echo = work_ / "echo";
    ASSERT_EQ(run(tool("trevok-module") + " bind " + tool("trevok") + " " +
                  modulePath("cpu_echoargs") + " -o " + echo.string())
                  .status,
              0);
    fs::remove(boxes);
    // The shell strips the quotes and passes three arguments: -a, x  y with two blanks, and an
    // empty one. Joined by single blanks they end in a blank, which is trimmed, while the two
    // blanks inside the second argument stay.
    outcome =
        run("TREVOK_MESSAGEBOX_LOG=" + boxes.string() + " " + echo.string() + " -a \"x  y \" ''");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(
        startsWith(slurp(boxes), "Error!\targs:-a x  y\\nin RuntimeError, called from __MAIN+"));

    fs::remove(boxes);
    outcome = run("TREVOK_MESSAGEBOX_LOG=" + boxes.string() + " " + tool("trevok"));
    EXPECT_EQ(outcome.status, 255);  // exit code -1: no module stored
    EXPECT_EQ(slurp(boxes), "Error\tUnable to run Trevok Basic module\n");
}

TEST_F(Tools, HostProgramLinksInMemoryAndEndsTheRunFromAnotherThread) {
    // The first module logs and then waits until it is ended, the second imports a symbol that the
    // runtime lacks. One run of the host program thus shows both a return from an ended program
    // and a failed link with its text.
    Outcome outcome =
        run(tool("cpu_link_host") + " " + modulePath("cpu_logwait") + " " + modulePath("cpu_ends"));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // requestEnd detaches the debugger: no final report follows the log line.
    EXPECT_EQ(outcome.out,
              "version 169\nlog waiting\nreturned\nlink failed: Can't find symbol: _ftestmode\n");
}

TEST_F(Tools, FromElfKeepsWritableDataOnPagesOfItsOwn) {
    auto image = parseModuleImage(testing::readBytes(modulePath("cpu_ends")));
    ASSERT_TRUE(image);
    std::map<std::string, int32_t> at;
    // Offsets by name. The lookups below use at(), which throws for a name without a record, so a
    // symbol lost in the conversion fails the test.
    for (const ModuleRecord& record : image->defined) at[record.name] = record.offset;
    EXPECT_EQ(at.at("__MAIN"), 0);
    // The lower of the two variables stands for the start of the writable data. It has to be a
    // multiple of 4096, and the code and read-only data checked below must lie before it, so that
    // writing a variable touches no page that holds code.
    int32_t firstData = std::min(at.at("reached"), at.at("zero"));
    EXPECT_EQ(firstData % 4096, 0);
    for (const char* code : {"__MAIN", "memcpy", ".rodata"})
        EXPECT_LT(at.at(code), firstData) << code;
    // Every fixup field lies inside the blob.
    for (const auto* list : {&image->relative, &image->absolute}) {
        for (const ModuleRecord& record : *list)
            EXPECT_LE(size_t(record.offset) + 4, image->blob.size()) << record.name;
    }
}

TEST_F(Tools, FromElfRefusesWhatCannotBeAModule) {
    // The refused inputs are an object whose message names the compiler flag it needs, a finished
    // module, and an executable, which is ELF but not a relocatable i386 object.
    struct Case {
        std::string object, message;
    } cases[] = {
        {std::string(TREVOK_BUILD_DIR) + "/tests/modules/cpu_pic.o", "-fno-pic"},
        {modulePath("cpu_plain"), "not an ELF32 i386 relocatable object"},
        {tool("trevok-run"), "not an ELF32 i386 relocatable object"},
    };
    for (const Case& c : cases) {
        Outcome outcome = run(tool("trevok-module") + " from-elf " + c.object + " -o " +
                              (work_ / "m.tbm").string());
        EXPECT_EQ(outcome.status, 1) << c.object;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        // A refused conversion must leave no output. The cases share one output name, so a file
        // left by one would also fail those after it.
        EXPECT_FALSE(fs::exists(work_ / "m.tbm"));
    }
}

// An object whose last code section (placed after others) claims a size or
// alignment of its choosing: the layout must neither wrap in 32 bits nor
// make a huge module.
std::vector<uint8_t> withLoadedSectionField(std::vector<uint8_t> object, size_t field,
                                            uint32_t value) {
    // Copied out byte by byte, as the vector's data promises no alignment for a 32-bit read.
    auto word = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, object.data() + at, 4);
        return v;
    };
    // In an ELF32 file header the offset of the section header table is at 0x20 and the 16-bit
    // number of sections at 0x30.
    const uint32_t sections = word(0x20);
    uint16_t count;
    std::memcpy(&count, object.data() + 0x30, 2);
    // Walks from the last section to the first. The test happens before the decrement, so with
    // three sections the body sees 2, 1 and 0, and with none it is not entered, although i is
    // unsigned.
    for (uint16_t i = count; i-- > 0;) {
        const size_t header = sections + i * 40u;
        // A section header is 40 bytes, with the type at 4, the flags at 8 and the size at 20.
        // Type 1 is program data, and flag bits 2 and 4 together, hence 6, mark a section that is
        // loaded and executable.
        const bool progbits = word(header + 4) == 1, code = (word(header + 8) & 6) == 6;
        // Empty code sections are passed over, so the field is changed in one that really has
        // contents.
        if (!progbits || !code || word(header + 20) == 0) continue;
        // The vector came in by value, so the caller's object stays as it was and each case starts
        // from unchanged bytes.
        std::memcpy(object.data() + header + field, &value, 4);
        return object;
    }
    ADD_FAILURE() << "the object has no code section";
    return object;
}

TEST_F(Tools, FromElfRefusesSizesAndAlignmentsBeyondTheModuleLimit) {
    const auto object =
        testing::readBytes(std::string(TREVOK_BUILD_DIR) + "/tests/cpu_hello.module/cpu_hello.o");
    ASSERT_FALSE(object.empty());
    // Byte offsets of the size and alignment fields within an ELF32 section header.
    constexpr size_t kSize = 20, kAlignment = 32;
    // Each value fails in its own way. A size of 0xfffff000 placed at 0x1000 would add up to 0 in
    // 32 bits. 0xffffffff is no power of two. 0x80000000 is one, but at 2 GiB it is far above the
    // limit.
    struct Case {
        size_t field;
        uint32_t value;
        std::string message;
    } cases[] = {
        {kSize, 0xfffff000u, "larger than 256 MiB"},
        {kAlignment, 0xffffffffu, "not a power of two"},
        {kAlignment, 0x80000000u, "larger than 256 MiB"},
    };
    for (const Case& c : cases) {
        // Clears the name first, so that the check at the end speaks about this case's run alone.
        fs::remove(work_ / "m.tbm");
        const fs::path crafted = work_ / "crafted.o";
        const auto bytes = withLoadedSectionField(object, c.field, c.value);
        // The stream is a temporary that closes at the end of the statement, so the whole object
        // is on disk before the tool opens it.
        std::ofstream(crafted, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        Outcome outcome = run(tool("trevok-module") + " from-elf " + crafted.string() + " -o " +
                              (work_ / "m.tbm").string());
        EXPECT_EQ(outcome.status, 1) << c.value;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_FALSE(fs::exists(work_ / "m.tbm"));
    }
}

// Folders and devices are refused with a reason instead of read without end.
TEST_F(Tools, InputsThatAreNoRegularFilesAreRefusedWithAReason) {
    const std::string folder = work_.path().string();
    // The complete command is stored because the input stands in a different place for each
    // subcommand. The module tool reports a refusal with 1, the runner with 2, its status for a
    // module that could not be loaded.
    struct Case {
        std::string command, message;
        int status;
    } cases[] = {
        {tool("trevok-module") + " from-elf " + folder + " -o " + (work_ / "m.tbm").string(),
         "is a folder", 1},
        {tool("trevok-module") + " from-elf /dev/zero -o " + (work_ / "m.tbm").string(),
         "is not a regular file", 1},
        {tool("trevok-module") + " dump /dev/zero", "is not a regular file", 1},
        {tool("trevok-module") + " bind " + folder + " " + modulePath("cpu_hello") + " -o " +
             (work_ / "x").string(),
         "is a folder", 1},
        {tool("trevok-run") + " " + folder, "a folder", 2},
        {tool("trevok-run") + " /dev/zero", "not a regular file", 2},
    };
    for (const Case& c : cases) {
        Outcome outcome = run(c.command);
        EXPECT_EQ(outcome.status, c.status) << c.command;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << c.command << "\n"
                                                                  << outcome.err;
    }
}

// An error names the module's own functions, innermost first: the command
// that raised it and its caller, or the instruction that faulted.
TEST_F(Tools, ErrorsSayWhereInTheProgramTheyHappened) {
    // The frames are pieces of a regular expression, hence the escaped plus signs. The hexadecimal
    // offsets are left open, since they change with the code the compiler makes.
    struct Case {
        std::string options, mode;
        std::string text;
        std::vector<std::string> frames;  // each line's start, up to its offset
    } cases[] = {
        {"",
         "1",
         "Image does not exist",
         {"in DrawImage, called from whereabouts.c:draw_sprite\\+0x", "called from draw_scene\\+0x",
          "called from __MAIN\\+0x"}},
        // The emulator knows a memory fault's instruction only in debug runs.
        {"",
         "2",
         "Illegal memory address",
         {"in the block at write_score\\+0x", "called from __MAIN\\+0x"}},
        {"--debug ",
         "2",
         "Illegal memory address",
         {"at write_score\\+0x", "called from __MAIN\\+0x"}},
    };
    for (const Case& c : cases) {
        // Options go before the module. The mode goes after it, where it becomes the program's
        // command line and selects the error to raise.
        Outcome outcome = run(tool("trevok-run") + " " + c.options + modulePath("cpu_whereabouts") +
                              " " + c.mode);
        EXPECT_EQ(outcome.status, 1);
        // Builds a pattern for the complete report: the error's text, then one line per frame
        // indented by two blanks. A frame such as called from __MAIN\+0x gets hexadecimal digits
        // and a line end added, so an additional or missing frame fails the match.
        std::string expected = c.text + "\n";
        for (const std::string& frame : c.frames) expected += "  " + frame + "[0-9a-f]+\n";
        EXPECT_TRUE(matches(outcome.err, expected)) << outcome.err;
    }

    // The stand-alone executable shows the same frames, on one line under the text.
    fs::path exe = work_ / "whereabouts";
    fs::path boxes = work_ / "boxes";
    ASSERT_EQ(run(tool("trevok-module") + " bind " + tool("trevok") + " " +
                  modulePath("cpu_whereabouts") + " -o " + exe.string())
                  .status,
              0);
    // The same fault that gives status 1 under the runner ends the stand-alone executable with 0.
    // No debug option is given, so the first frame names a block, as in the runner's case without
    // --debug.
    EXPECT_EQ(run("TREVOK_MESSAGEBOX_LOG=" + boxes.string() + " " + exe.string() + " 2").status, 0);
    EXPECT_TRUE(
        matches(slurp(boxes),
                "Error!\tIllegal memory address\\\\n"
                "in the block at write_score\\+0x[0-9a-f]+; called from __MAIN\\+0x[0-9a-f]+\n"));
}

TEST_F(Tools, ImportCheckListsEveryUnknownImportWithTheClosestCommands) {
    std::string object = std::string(TREVOK_BUILD_DIR) + "/tests/modules/cpu_misspelt.o";
    Outcome outcome =
        run(tool("trevok-module") + " from-elf " + object + " -o " + (work_ / "m.tbm").string());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_FALSE(fs::exists(work_ / "m.tbm"));
    // Compared as a whole: the count, the order of the names and the suggestions all have to
    // agree, and no known import may be listed beside the three.
    EXPECT_EQ(outcome.err, "trevok-module: " + object +
                               ": 3 imports are not runtime commands or support routines:\n"
                               "  _fkeydwn: did you mean KeyDown?\n"
                               "  printf: did you mean Print?\n"
                               "  _fdrawimge: did you mean DrawImage?\n");
    // A module for a host that registers more entries asks to skip the check.
    EXPECT_EQ(run(tool("trevok-module") + " from-elf --allow-unknown-imports " + object + " -o " +
                  (work_ / "m.tbm").string())
                  .status,
              0);
}

TEST_F(Tools, RunnerNamesTheFileAndWhyItCannotBeLoaded) {
    fs::path truncated = work_ / "truncated.tbm";
    auto bytes = testing::readBytes(modulePath("cpu_plain"));
    // Keeps 40 bytes: the 4-byte size and the first 36 bytes of code, fewer than the size
    // announces.
    std::ofstream(truncated, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), 40);
    fs::path stripped = work_ / "records-cut.tbm";
    // Drops just the last three bytes, so the code is complete and the cut falls into the records
    // behind it. This must give a different reason than the file cut inside its code.
    std::ofstream(stripped, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size() - 3));
    // Reasons without a final line break are beginnings, behind which the runner may add details.
    // Those with one must end their line there.
    struct Case {
        std::string path, reason;
    } cases[] = {
        {work_.path().string(), ": a folder, not a module file\n"},
        {(work_ / "missing.tbm").string(), ": no such file\n"},
        {std::string(TREVOK_BUILD_DIR) + "/tests/modules/cpu_pic.o",
         ": an ELF object, not a module"},
        {tool("trevok"), ": an executable with no module bound into it"},
        {truncated.string(), ": truncated or not a module: the module says its code is "},
        {stripped.string(), ": truncated: the module ends inside its symbol records\n"},
    };
    for (const Case& c : cases) {
        Outcome outcome = run(tool("trevok-run") + " " + c.path);
        EXPECT_EQ(outcome.status, 2) << c.path;
        // Position 0 means that the report opens with the path and the reason. The general message
        // has to follow on a line of its own, which the line break in front of it in the next
        // check makes sure of.
        EXPECT_EQ(outcome.err.find(c.path + c.reason), 0u) << outcome.err;
        EXPECT_NE(outcome.err.find("\nUnable to run Trevok Basic module\n"), std::string::npos)
            << outcome.err;
    }
}

TEST_F(Tools, RunnerHelpTellsOptionsExitCodesAndEnvironment) {
    Outcome outcome = run(tool("trevok-run") + " --help");
    EXPECT_EQ(outcome.status, 0);
    for (const char* part :
         {"--debug", "--replay FILE", "exit status", "  2  the module could not be loaded",
          "SDL_VIDEODRIVER=offscreen", "TREVOK_MESSAGEBOX=record"})
        EXPECT_NE(outcome.out.find(part), std::string::npos) << part;
    Outcome wrong = run(tool("trevok-run") + " --bogus x.tbm");
    // An unknown option counts as wrong usage, with the same status 3 as a missing module, and its
    // hint goes to the error output. The help that was asked for goes to standard output with
    // status 0.
    EXPECT_EQ(wrong.status, 3);
    EXPECT_NE(wrong.err.find("--help"), std::string::npos);
}

// The module goes into a section, so strip (which drops what lies outside
// the sections) keeps it; a file that is not the runtime is refused.
TEST_F(Tools, BoundExecutableSurvivesStripAndOnlyTheRuntimeIsAStub) {
    fs::path exe = work_ / "game";
    ASSERT_EQ(run(tool("trevok-module") + " bind " + tool("trevok") + " " +
                  modulePath("cpu_divide") + " -o " + exe.string())
                  .status,
              0);
    fs::path stripped = work_ / "game-stripped";
    ASSERT_EQ(run("strip " + exe.string() + " -o " + stripped.string()).status, 0);
    // Shows that strip really removed something; otherwise the run below would prove nothing about
    // a stripped file.
    EXPECT_LT(fs::file_size(stripped), fs::file_size(exe));
    fs::path boxes = work_ / "boxes";
    EXPECT_EQ(run("TREVOK_MESSAGEBOX_LOG=" + boxes.string() + " " + stripped.string()).status, 0);
    EXPECT_TRUE(startsWith(slurp(boxes), "Error!\tInteger divide by zero\\n"));

    // A stripped game binds again: its module is replaced.
    fs::path rebound = work_ / "rebound";
    ASSERT_EQ(run(tool("trevok-module") + " bind " + stripped.string() + " " +
                  modulePath("cpu_plain") + " -o " + rebound.string())
                  .status,
              0);
    // The runner also accepts an executable with a module bound into it. Status 0 tells which
    // module is inside: cpu_plain ends normally, while the replaced cpu_divide would end with an
    // error and 1.
    Outcome plain = run(tool("trevok-run") + " " + rebound.string());
    EXPECT_EQ(plain.status, 0) << plain.err;

    // One stub is a working executable of the same build and the other no executable, so being
    // able to run is not enough to be taken as the runtime.
    for (const std::string& stub : {tool("trevok-run"), modulePath("cpu_plain")}) {
        Outcome refused = run(tool("trevok-module") + " bind " + stub + " " +
                              modulePath("cpu_plain") + " -o " + (work_ / "refused").string());
        EXPECT_EQ(refused.status, 1) << stub;
        EXPECT_NE(refused.err.find("is not the stand-alone Trevok runtime"), std::string::npos)
            << refused.err;
        EXPECT_FALSE(fs::exists(work_ / "refused"));
    }
}

TEST_F(Tools, DumpListsTheRecords) {
    Outcome outcome = run(tool("trevok-module") + " dump " + modulePath("cpu_divide"));
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.out.find("defined symbols: "), std::string::npos);
    // The main entry is at offset 0, because a linked module is started at the beginning of its
    // blob.
    EXPECT_NE(outcome.out.find("  00000000  __MAIN\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("absolute fixups: "), std::string::npos);
    // The runner carries no module, so there is nothing to list.
    EXPECT_EQ(run(tool("trevok-module") + " dump " + tool("trevok-run")).status, 1);
}

// Creates the folders on the way, so tests can name nested paths directly. The temporary stream
// closes before the function returns, and a tool started next finds the whole file.
void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

void writeText(const fs::path& path, const std::string& text) {
    writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A 3 x 2 picture, 24 bits a pixel, rows padded to 12 bytes.
std::vector<uint8_t> smallBmp() {
    // 54 bytes of headers and two rows of 12: three pixels of 3 bytes make 9, padded to the next
    // multiple of 4. 54 + 24 gives 78.
    std::vector<uint8_t> bmp(78, 0);
    // Stores the lowest byte first, as the format wants, whatever the host's byte order: 78
    // becomes 78, 0, 0, 0.
    auto put32 = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    bmp[0] = 'B', bmp[1] = 'M';
    // File size, offset of the pixels, size of the second header, width and height.
    put32(2, 78), put32(10, 54), put32(14, 40), put32(18, 3), put32(22, 2);
    // One plane and 24 bits a pixel. Both are 16-bit fields whose upper byte is already 0.
    bmp[26] = 1, bmp[28] = 24;
    put32(34, 24);
    return bmp;
}

// A program built for Windows, as its users have it: an executable carrying
// the module, beside folders whose names differ in case from the names the
// program uses, one file on a drive letter. It runs as the module file does,
// and as a Linux executable bound from the module taken out of it.
TEST_F(Tools, WindowsExecutableRunsInAFolderOfWindowsNames) {
    const fs::path game = work_ / "game";
    // Twelve bytes with the line break, which is the level size that the program is expected to
    // print.
    writeText(game / "data" / "level1.dat", "first level\n");
    writeFile(game / "gfx" / "title.bmp", smallBmp());
    writeText(work_ / "cdrive" / "Shared" / "note.txt", "shared note\n");
    const std::string module = modulePath("cpu_winnames");
    writeFile(game / "GAME.EXE",
              testing::makePe(testing::readBytes(module), testing::PeKind::Pe32).bytes);
    // Relative names are looked up from the game's folder, and the drive setting holds just for
    // the command that follows it.
    const std::string inGame =
        "cd " + game.string() + " && TREVOK_DRIVE_C=" + (work_ / "cdrive").string() + " ";
    const std::string expected =
        "level: first level\nimage width: 3\nfolder type: 2\nlevel size: 12\ndrive C: shared "
        "note\n";

    // What the program writes: WriteLine ends lines with CR LF.
    const std::string written = std::regex_replace(expected, std::regex("\n"), "\r\n");
    // Runs a command in the game's folder and returns its outcome. The result file is deleted
    // first, so its presence, and any content compared afterwards, comes from this run. The
    // existence check uses the exact spelling, which matters on a file system that tells upper
    // from lower case.
    auto runIn = [&](const std::string& command) {
        fs::remove(game / "Result.TXT");
        Outcome outcome = run(inGame + command);
        EXPECT_EQ(outcome.status, 0) << command << "\n" << outcome.err;
        EXPECT_TRUE(fs::exists(game / "Result.TXT")) << "the name the program gave, in its case";
        return outcome;
    };
    Outcome fromExe = runIn(tool("trevok-run") + " GAME.EXE");
    EXPECT_EQ(fromExe.out, expected);
    EXPECT_EQ(runIn(tool("trevok-run") + " " + module).out, fromExe.out);
    runIn(tool("trevok") + " GAME.EXE");  // the runtime alone runs the program named to it
    EXPECT_EQ(slurp(game / "Result.TXT"), written);

    // Taken out, the module is the one that went in; bound, it runs the same.
    const fs::path extracted = work_ / "game.tbm";
    ASSERT_EQ(run(tool("trevok-module") + " extract " + (game / "GAME.EXE").string() + " -o " +
                  extracted.string())
                  .status,
              0);
    // Equal bytes, not merely equal behaviour: wrapping a module and taking it out again must
    // change nothing.
    EXPECT_EQ(slurp(extracted), slurp(module));
    const fs::path linuxGame = game / "game-linux";
    ASSERT_EQ(run(tool("trevok-module") + " bind " + tool("trevok") + " " + extracted.string() +
                  " -o " + linuxGame.string())
                  .status,
              0);
    runIn(linuxGame.string());
    EXPECT_EQ(slurp(game / "Result.TXT"), written);

    // Without the drive's setting, C: is nowhere (not this machine's root).
    Outcome noDrive = run("cd " + game.string() + " && " + tool("trevok-run") + " GAME.EXE");
    // This run goes around runIn, whose prefix would set the drive. The program is expected to go
    // on and report the missing drive itself.
    EXPECT_NE(noDrive.out.find("drive C: not found\n"), std::string::npos) << noDrive.out;
}

// --list-imports tells whether a program can run here without running it.
TEST_F(Tools, ListImportsMarksTheCommandsThisRuntimeLacks) {
    // The 64-bit kind of Windows executable here and the 32-bit kind further down, so that a
    // module is found in both.
    const fs::path exe = work_ / "game.exe";
    writeFile(exe, testing::makePe(testing::readBytes(modulePath("cpu_winnames")),
                                   testing::PeKind::Pe32Plus)
                       .bytes);
    Outcome listed = run(tool("trevok-run") + " --list-imports " + exe.string());
    EXPECT_EQ(listed.status, 0) << listed.err;
    // Each line holds an import and the command it stands for, which may start with a type mark.
    // The whole output has to match, so a line of another form or a missing count above 0 fails.
    EXPECT_TRUE(matches(listed.out,
                        "(?:  _[_a-zA-Z]+ +[%#$]?[A-Za-z_]+[^\n]*\n)+[0-9]+ imports, 0 missing\n"))
        << listed.out;
    EXPECT_NE(listed.out.find("  _freadfile"), std::string::npos);
    EXPECT_NE(listed.out.find(" %ReadFile$filename\n"), std::string::npos);

    // cpu_ends imports an entry only its test registers.
    writeFile(
        exe,
        testing::makePe(testing::readBytes(modulePath("cpu_ends")), testing::PeKind::Pe32).bytes);
    Outcome lacking = run(tool("trevok-run") + " --list-imports " + exe.string());
    // The listing ends with 2, the status that running the same file gives below, so a script can
    // ask beforehand and get the same answer.
    EXPECT_EQ(lacking.status, 2);
    EXPECT_NE(lacking.out.find("  _ftestmode"), std::string::npos) << lacking.out;
    EXPECT_NE(lacking.out.find("MISSING: not in this runtime"), std::string::npos) << lacking.out;
    EXPECT_NE(lacking.out.find(" missing: the program cannot run here\n"), std::string::npos)
        << lacking.out;
    Outcome runIt = run(tool("trevok-run") + " " + exe.string());
    EXPECT_EQ(runIt.status, 2);
    EXPECT_EQ(runIt.err, "Can't find symbol: _ftestmode\n");

    EXPECT_EQ(run(tool("trevok-module") + " dump " + exe.string()).status, 0);
}

}  // namespace
}  // namespace trevok
