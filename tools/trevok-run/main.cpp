// trevok-run [--debug] MODULE [ARGS...]
//
// Runs a module file with a console debugger: log lines on standard output,
// the final information or error text on standard error. Exit status 0 when
// the program ended (normally or by End), 1 when it stopped on a runtime
// error, 2 when the module could not be loaded or linked, 3 on a usage
// error. SIGINT asks the program to end; a second one ends the process.
#include "runtime/SilentDebugger.h"
#include "trevok/runtime.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

class ConsoleDebugger final : public trevok::SilentDebugger {
public:
    void onInfo(const char* text) override { std::fprintf(stderr, "%s\n", text); }
    void onError(const char* text) override {
        failed = true;
        std::fprintf(stderr, "%s\n", text);
    }
    void onLog(const char* text) override {
        std::fprintf(stdout, "%s\n", text);
        std::fflush(stdout);
    }
    bool failed = false;
};

// Waits for SIGINT on a thread of its own, so that requestEnd runs outside a
// signal handler.
class InterruptWatcher {
public:
    InterruptWatcher() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        thread_ = std::thread([this, set] { watch(set); });
    }
    ~InterruptWatcher() {
        done_ = true;
        thread_.join();
    }

private:
    void watch(sigset_t set) {
        timespec tick{0, 100'000'000};
        int interrupts = 0;
        while (!done_) {
            if (sigtimedwait(&set, nullptr, &tick) != SIGINT) continue;
            if (++interrupts > 1) _exit(130);
            runtimeGetRuntime()->requestEnd();
        }
    }
    std::atomic<bool> done_{false};
    std::thread thread_;
};

int usage() {
    std::fprintf(stderr, "usage: trevok-run [--debug] MODULE [ARGS...]\n");
    return 3;
}

}  // namespace

int main(int argc, char** argv) {
    int next = 1;
    bool debugChecks = false;
    if (next < argc && std::string(argv[next]) == "--debug") {
        debugChecks = true;
        ++next;
    }
    if (next >= argc || std::string(argv[next]).starts_with("--")) return usage();
    const char* modulePath = argv[next++];
    std::string commandLine;
    for (int i = next; i < argc; ++i) commandLine += (i > next ? " " : "") + std::string(argv[i]);

    std::ifstream file(modulePath, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "%s: cannot read the module file\nUnable to run Trevok Basic module\n",
                     modulePath);
        return 2;
    }
    std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    InterruptWatcher interrupts;
    const char* failure = nullptr;
    uint32_t entry = runtimeLinkModule(image.data(), image.size(), &failure);
    if (!entry) {
        std::fprintf(stderr, "%s\n", failure ? failure : "Unable to run Trevok Basic module");
        return 2;
    }
    ConsoleDebugger debugger;
    trevok::Runtime* runtime = runtimeGetRuntime();
    runtime->runProgram(entry, commandLine.c_str(), &debugger, debugChecks, 0);
    runtime->closeRuntime();
    return debugger.failed ? 1 : 0;
}
