#include "platform/ShellOpen.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <vector>

extern char** environ;

namespace trevok::platform {

bool shellOpen(const std::string& file, const std::string& parameters) {
    if (file.empty()) return false;
    std::vector<std::string> words;
    // An existing file that is not executable is a document: hand it to the
    // desktop's opener. Anything else is a program, found by path or PATH.
    bool exists = access(file.c_str(), F_OK) == 0;
    bool document = exists && access(file.c_str(), X_OK) != 0;
    if (!exists && file.find('/') != std::string::npos) return false;
    if (document) words.push_back("xdg-open");
    words.push_back(file);
    std::istringstream split(parameters);
    for (std::string word; split >> word;) words.push_back(word);

    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    // The started program runs on by itself; reap it without waiting.
    int status = 0;
    waitpid(child, &status, WNOHANG);
    return true;
}

}  // namespace trevok::platform
