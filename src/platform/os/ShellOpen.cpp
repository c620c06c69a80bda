#include "platform/os/ShellOpen.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace trevok::platform {

namespace {
// A plain file without execute permission, or a folder: something to show,
// not a program to start.
bool isDocument(const std::string& file) {
    struct stat info {};
    if (stat(file.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) || access(file.c_str(), X_OK) != 0;
}

bool exists(const std::string& file) { return access(file.c_str(), F_OK) == 0; }
}  // namespace

bool shellOpen(const std::string& file, const std::string& parameters) {
    if (file.empty()) return false;
    // A path that names nothing cannot be opened; a bare name is looked up
    // in PATH by the spawn itself.
    if (!exists(file) && file.find('/') != std::string::npos) return false;
    std::vector<std::string> words;
    if (isDocument(file)) words.push_back("xdg-open");
    words.push_back(file);
    std::istringstream split(parameters);
    for (std::string word; split >> word;) words.push_back(word);

    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    // The started program runs on by itself; a detached waiter reaps it when
    // it ends so no zombie is left behind.
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
    return true;
}

}  // namespace trevok::platform
