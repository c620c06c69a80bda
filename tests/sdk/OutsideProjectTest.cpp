// The SDK as someone outside this tree uses it: installed into a prefix,
// found by a project of its own with find_package(Trevok), its module built
// and run headless by the installed trevok-run.
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace trevok {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string output;  // standard output and error together
};

class OutsideProject : public ::testing::Test {
protected:
    Outcome run(const std::string& command) {
        fs::path log = work_ / "log";
        int raw = std::system(("LC_ALL=C " + command + " >" + log.string() + " 2>&1").c_str());
        std::ifstream file(log);
        std::stringstream text;
        text << file.rdbuf();
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
    }

    void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    testing::ScratchDirectory work_{"trevok-sdk-outside"};
};

// A module named like its only source, including freestanding headers.
constexpr char kProject[] =
    "cmake_minimum_required(VERSION 3.25)\n"
    "project(hello LANGUAGES NONE)\n"
    "find_package(Trevok REQUIRED)\n"
    "trevok_add_module(hello hello.c)\n";

constexpr char kSource[] =
    "#include <stdint.h>\n"
    "#include <stdbool.h>\n"
    "#include <limits.h>\n"
    "#include \"trevok/module.h\"\n"
    "TREVOK_MAIN {\n"
    "    int32_t width = GraphicsWidth();\n"
    "    bool wide = width > 0 && width < INT_MAX;\n"
    "    DebugLog(_trStrConcat(TREVOK_STR(\"hello from outside, width \"), _trStrFromInt(wide ? "
    "width : -1)));\n"
    "}\n";

TEST_F(OutsideProject, BuildsAndRunsAModuleAgainstAnInstalledSdk) {
    fs::path prefix = work_ / "prefix";
    Outcome install =
        run("cmake --install " + std::string(TREVOK_BUILD_DIR) + " --prefix " + prefix.string());
    ASSERT_EQ(install.status, 0) << install.output;

    fs::path project = work_ / "project";
    write(project / "CMakeLists.txt", kProject);
    write(project / "hello.c", kSource);
    fs::path build = work_ / "build";
    Outcome configure = run("cmake -S " + project.string() + " -B " + build.string() +
                            " -DCMAKE_PREFIX_PATH=" + prefix.string());
    ASSERT_EQ(configure.status, 0) << configure.output;
    Outcome made = run("cmake --build " + build.string());
    ASSERT_EQ(made.status, 0) << made.output;
    ASSERT_TRUE(fs::exists(build / "hello.tbm"));

    Outcome ran = run("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " +
                      (prefix / "bin/trevok-run").string() + " " + (build / "hello.tbm").string());
    EXPECT_EQ(ran.status, 0) << ran.output;
    EXPECT_NE(ran.output.find("hello from outside, width 400\n"), std::string::npos) << ran.output;

    // pkg-config gives the same compile flags to other build systems; the
    // host's C library is out of reach of a module.
    std::string pkgConfig =
        "PKG_CONFIG_PATH=" + (prefix / "lib/pkgconfig").string() + " pkg-config";
    Outcome flags = run(pkgConfig + " --cflags trevok-sdk");
    ASSERT_EQ(flags.status, 0) << flags.output;
    EXPECT_NE(flags.output.find("/lib/pkgconfig/../../include"), std::string::npos) << flags.output;
    write(work_ / "libc.c", "#include <stdio.h>\nint main_(void) { return 0; }\n");
    Outcome libc = run("gcc $(" + pkgConfig + " --cflags trevok-sdk) -c " +
                       (work_ / "libc.c").string() + " -o " + (work_ / "libc.o").string());
    EXPECT_NE(libc.status, 0);
    EXPECT_NE(libc.output.find("stdio.h"), std::string::npos) << libc.output;
    EXPECT_EQ(run(pkgConfig + " --exists trevok").status, 0);
}

// The same project against the build tree, without installing.
TEST_F(OutsideProject, BuildsAgainstTheBuildTree) {
    fs::path project = work_ / "project";
    write(project / "CMakeLists.txt", kProject);
    write(project / "hello.c", kSource);
    fs::path build = work_ / "build";
    Outcome configure = run("cmake -S " + project.string() + " -B " + build.string() +
                            " -DTrevok_DIR=" + std::string(TREVOK_BUILD_DIR));
    ASSERT_EQ(configure.status, 0) << configure.output;
    Outcome made = run("cmake --build " + build.string());
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_TRUE(fs::exists(build / "hello.tbm"));
}

// A call of a command the header does not declare stops the compile, with
// the compiler's own guess; a pointer of the wrong kind too.
TEST_F(OutsideProject, MistakesStopTheCompile) {
    fs::path project = work_ / "project";
    write(project / "CMakeLists.txt", kProject);
    write(project / "hello.c",
          "#include \"trevok/module.h\"\n"
          "TREVOK_MAIN { if (KeyDwn(1)) Flip(1); LoadImage(\"plain C text\"); }\n");
    fs::path build = work_ / "build";
    ASSERT_EQ(run("cmake -S " + project.string() + " -B " + build.string() +
                  " -DTrevok_DIR=" + std::string(TREVOK_BUILD_DIR))
                  .status,
              0);
    Outcome made = run("cmake --build " + build.string());
    EXPECT_NE(made.status, 0);
    EXPECT_NE(made.output.find("implicit declaration of function 'KeyDwn'"), std::string::npos)
        << made.output;
    EXPECT_NE(made.output.find("did you mean 'KeyDown'"), std::string::npos) << made.output;
    EXPECT_NE(made.output.find("incompatible-pointer-types"), std::string::npos) << made.output;
}

}  // namespace
}  // namespace trevok
