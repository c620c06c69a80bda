// Launching a linked program: floating-point mode, the host, the command
// modules, the entry, the final report and the teardown.
#pragma once

#include "launch/ModuleTable.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace trevok {

class Debugger;

struct RunRequest {
    std::function<void()> entry;  // the program; may throw trEx
    std::string commandLine;
    Debugger* debugger = nullptr;
    bool debugChecks = false;
    int32_t windowFlags = 0;
    // Runs once the window is open, before the command modules are made:
    // work for the entry that another thread can do meanwhile starts here,
    // after the window system has loaded the libraries it loads (the
    // dynamic loader has one lock, so two loads never overlap).
    std::function<void()> windowOpened;
    std::span<const CommandModule> modules = standardModules();
};

// Runs the program to its end; returns normally whatever way it ended.
void launchProgram(const RunRequest& request);

}  // namespace trevok
