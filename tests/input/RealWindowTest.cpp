// Keys typed into a real X window (Xvfb, xdotool) reach a running module as
// the runtime's key numbers and characters.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool onPath(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<std::string> lines(const fs::path& path) {
    std::ifstream file(path);
    std::vector<std::string> result;
    for (std::string line; std::getline(file, line);) result.push_back(line);
    return result;
}

std::vector<std::string> withPrefix(const std::vector<std::string>& all, const std::string& prefix) {
    std::vector<std::string> result;
    for (const std::string& line : all)
        if (line.rfind(prefix, 0) == 0) result.push_back(line);
    return result;
}

TEST(RealWindow, TypedKeysArriveAsKeyNumbersAndCharacters) {
    if (!onPath("xvfb-run") || !onPath("xdotool")) GTEST_SKIP() << "needs xvfb-run and xdotool";
    const fs::path log = fs::temp_directory_path() / ("trevok-keylog-" + std::to_string(getpid()));
    const std::string command = std::string("xvfb-run -a -s '-screen 0 800x600x24' sh ") +
                                TREVOK_SOURCE_DIR + "/tests/input/type_keys.sh " + TREVOK_BUILD_DIR +
                                "/bin/trevok-run " + TREVOK_BUILD_DIR +
                                "/tests/modules/input_keylog.tbm " + log.string();
    int status = std::system(command.c_str());
    std::vector<std::string> logged = lines(log);
    std::vector<std::string> errors = lines(log.string() + ".err");
    fs::remove(log);
    fs::remove(log.string() + ".err");
    std::string transcript;
    for (const std::string& line : logged) transcript += line + " | ";
    for (const std::string& line : errors) transcript += "err: " + line + " | ";
    ASSERT_EQ(status, 0) << transcript;

    // a; Shift+a; F1; Right held; Left Up Down, keypad Enter (an extended
    // key), Space, Enter; Escape.
    const std::vector<std::string> hits = {"hit 30", "hit 42", "hit 30", "hit 59", "hit 205",
                                           "hit 203", "hit 200", "hit 208", "hit 156",
                                           "hit 57",  "hit 28",  "hit 1"};
    EXPECT_EQ(withPrefix(logged, "hit "), hits);
    const std::vector<std::string> characters = {"char 97", "char 65", "char 30", "char 31",
                                                 "char 28", "char 29", "char 13", "char 32",
                                                 "char 13", "char 27"};
    EXPECT_EQ(withPrefix(logged, "char "), characters);
    std::vector<std::string> held = withPrefix(logged, "down ");
    EXPECT_NE(std::find(held.begin(), held.end(), "down 205"), held.end()) << "a held key is seen down";
    EXPECT_NE(std::find(held.begin(), held.end(), "down 42"), held.end());
}

}  // namespace
