// Runner processes for the multiplayer tests: trevok-run with a test module,
// its log and errors in files, and a game port of the test's own.
#pragma once

#include "cpu/ModuleFixture.h"
#include "support/ScratchDirectory.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace trevok::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A port of the given socket type (SOCK_STREAM, SOCK_DGRAM) that the system
// reports free now; the process that takes it binds it a moment later.
inline uint16_t freePort(int type) {
    int fd = socket(AF_INET, type, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

inline uint16_t freeUdpPort() { return freePort(SOCK_DGRAM); }

// Games of a test live on a port of their own, where the dialog looks for them too.
class GamePort {
public:
    GamePort() : port_(freeUdpPort()) {
        setenv("TREVOK_NETGAME_PORT", std::to_string(port_).c_str(), 1);
        setenv("TREVOK_NETGAME_FIND", ("127.0.0.1:" + std::to_string(port_)).c_str(), 1);
    }
    ~GamePort() {
        unsetenv("TREVOK_NETGAME_PORT");
        unsetenv("TREVOK_NETGAME_FIND");
    }
    uint16_t port() const { return port_; }

private:
    uint16_t port_;
};

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class Runner {
public:
    // trevok-run [options] MODULE ARGUMENTS, its output in DIR/NAME.out and
    // .err, NAME being the last argument.
    Runner(const fs::path& dir, const std::string& module,
           const std::vector<std::string>& arguments, const std::vector<std::string>& options = {})
        : out_(dir / (arguments.back() + ".out")), err_(dir / (arguments.back() + ".err")) {
        std::vector<std::string> words = {std::string(TREVOK_BUILD_DIR) + "/bin/trevok-run"};
        words.insert(words.end(), options.begin(), options.end());
        words.push_back(modulePath(module));
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            freopen(out_.c_str(), "w", stdout);
            freopen(err_.c_str(), "w", stderr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Runner() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    std::vector<std::string> lines() const { return linesOf(slurp(out_)); }
    std::string errors() const { return slurp(err_); }

    // Waits (generously: the machine may be loaded) for a line of the log.
    bool logs(const std::string& line, std::chrono::seconds wait = 60s) const {
        auto deadline = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < deadline) {
            std::vector<std::string> now = lines();
            if (std::find(now.begin(), now.end(), line) != now.end()) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    void killOutright() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    // Exit status of trevok-run, -1 if it did not exit normally.
    int wait() {
        int raw = 0;
        waitpid(pid_, &raw, 0);
        pid_ = -1;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

private:
    fs::path out_, err_;
    pid_t pid_ = -1;
};

}  // namespace trevok::testing
