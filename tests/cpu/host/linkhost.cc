// A host program that knows the runtime only through its public header and
// libtrevok.so: it links a module held in memory, runs it with a Debugger of
// its own, and ends it with requestEnd from another thread once the program
// waits in Delay. It prints what it saw, one line each:
//
//   linkhost MODULE [MISSING_IMPORT_MODULE]
#include "trevok/runtime.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

class PrintingDebugger final : public trevok::Debugger {
public:
    void onResumed() override { print("resumed"); }
    void onSuspended() override { print("suspended"); }
    void onStatement(int32_t, int32_t) override { print("statement"); }
    void onEnterFunction(int32_t, int32_t, int32_t) override { print("enter"); }
    void onLeaveFunction() override { print("leave"); }
    void onInfo(const char* text) override { print(std::string("info ") + text); }
    void onError(const char* text) override { print(std::string("error ") + text); }
    void onLog(const char* text) override {
        print(std::string("log ") + text);
        std::lock_guard lock(mutex_);
        logged_ = true;
        changed_.notify_all();
    }

    void waitForLog() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return logged_; });
    }

private:
    void print(const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    bool logged_ = false;
};

std::vector<char> readFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 3;
    trevok::Runtime* runtime = runtimeGetRuntime();
    std::printf("version %d\n", runtime->interfaceVersion());

    std::vector<char> image = readFile(argv[1]);
    const char* failure = nullptr;
    uint32_t entry = runtimeLinkModule(image.data(), image.size(), &failure);
    if (!entry) {
        std::printf("link failed: %s\n", failure);
        return 2;
    }
    PrintingDebugger debugger;
    std::thread ender([&] {
        debugger.waitForLog();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        runtime->requestEnd();
    });
    runtime->runProgram(entry, "", &debugger, true, 0);
    ender.join();
    std::printf("returned\n");

    if (argc > 2) {
        std::vector<char> missing = readFile(argv[2]);
        if (!runtimeLinkModule(missing.data(), missing.size(), &failure))
            std::printf("link failed: %s\n", failure);
    }
    runtime->closeRuntime();
    return 0;
}
