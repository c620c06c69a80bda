// A Debugger that records every callback, and helpers to run native program
// bodies as launched programs.
#pragma once

#include "launch/ProgramLaunch.h"
#include "trevok/runtime.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace trevok::testing {

class RecordingDebugger final : public Debugger {
public:
    void onResumed() override { add("resumed"); }
    void onSuspended() override { add("suspended"); }
    void onStatement(int32_t a, int32_t b) override {
        add("statement " + std::to_string(a) + " " + std::to_string(b));
    }
    void onEnterFunction(int32_t a, int32_t b, int32_t c) override {
        add("enter " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    }
    void onLeaveFunction() override { add("leave"); }
    void onInfo(const char* text) override { add(std::string("info ") + text); }
    void onError(const char* text) override { add(std::string("error ") + text); }
    void onLog(const char* text) override { add(std::string("log ") + text); }

    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    void add(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

// Runs `body` as the entry of a program launched in full.
inline void runNative(std::function<void()> body, Debugger* debugger,
                      const std::string& commandLine = "", bool debugChecks = true) {
    RunRequest request;
    request.entry = std::move(body);
    request.commandLine = commandLine;
    request.debugger = debugger;
    request.debugChecks = debugChecks;
    launchProgram(request);
}

// Runs `body` as a program; answers the debugger's record (the last entry is
// "info Program has ended" when the body returned, or the error).
inline std::vector<std::string> runProgram(std::function<void()> body, bool debugChecks = true) {
    RecordingDebugger debugger;
    runNative(std::move(body), &debugger, "", debugChecks);
    return debugger.events();
}

}  // namespace trevok::testing
