/*
 * Gives programs their commands for the window title, launching, waiting, the clock, the
 * environment and timers, as thin steps over the current host, the platform calls and the run's
 * TimerSet. String arguments are taken first, before a check can return early. Timers are known to
 * the program by handle, and WaitTimer looks the handle up afresh on each call.
 */
#include "host/SystemCommands.h"

#include "host/RuntimeHost.h"
#include "host/Timer.h"
#include "language/String.h"
#include "platform/os/SystemInfo.h"
#include "platform/window/Window.h"
#include "runtime/Errors.h"
#include "runtime/Run.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace trevok {

namespace cmd {

void AppTitle(trString* title, trString* closePrompt) {
    std::string titleText = stringTake(title);
    std::string promptText = stringTake(closePrompt);
    if (RuntimeHost* host = RuntimeHost::current()) host->setTitle(titleText, promptText);
}

void ExecFile(trString* command) {
    std::string text = stringTake(command);
    if (RuntimeHost* host = RuntimeHost::current()) host->execFile(text);
    idleOrEnd();
}

void Delay(int32_t millisecs) {
    RunHost* host = runHost();
    if (host && !host->delay(millisecs)) raiseSilent();
}

// The result is a signed 32-bit number, so a large clock value can come out negative.
int32_t MilliSecs() { return static_cast<int32_t>(platform::millisecs()); }

trString* CommandLine() {
    RuntimeHost* host = RuntimeHost::current();
    return stringNew(host ? host->commandLine() : std::string());
}

trString* SystemProperty(trString* property) {
    std::string name = stringTake(property);
    // tolower is undefined for negative char values, so each byte goes through unsigned char
    // first.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return stringNew(platform::systemProperty(name));
}

trString* GetEnv(trString* name) {
    std::string key = stringTake(name);
    const char* value = std::getenv(key.c_str());
    return stringNew(value ? value : "");
}

void SetEnv(trString* name, trString* value) {
    std::string key = stringTake(name);
    std::string text = stringTake(value);
    // An empty or '='-bearing name is no variable; the update is skipped.
    if (key.empty() || key.find('=') != std::string::npos) return;
    setenv(key.c_str(), text.c_str(), 1);
}

int32_t CreateTimer(int32_t hertz) {
    if (hertz == 0) raise("Integer divide by zero");  // the period's division
    if (hertz < 0) return 0;                          // no such frequency: no timer
    TimerSet* timers = runPart<TimerSet>();
    if (!timers) return 0;
    // Above 1000 Hz the period would round down to 0 ms; such a timer ticks
    // at the finest period there is, 1 ms.
    int32_t period = std::max(1000 / hertz, 1);
    // Periods are whole milliseconds, rounded down: 60 hertz gives 1000 / 60 = 16 ms, so the ticks
    // come slightly faster than asked.
    return static_cast<int32_t>(timers->create(period));
}

int32_t WaitTimer(int32_t handle) {
    TimerSet* timers = runPart<TimerSet>();
    Timer* timer = timers ? timers->find(static_cast<uint32_t>(handle)) : nullptr;
    // A freed or foreign handle would wait on freed memory; it is an error
    // whether or not handle checks are on.
    if (!timer) raise("Timer does not exist");
    // A timeout only starts the next wait, so the loop ends on a tick. Ticks from before the call
    // count too: with three unread, the wait returns at once and takeTicks gives 3.
    while (!timer->waitForTick(std::chrono::milliseconds(1000))) {}
    int32_t ticks = static_cast<int32_t>(timer->takeTicks());
    // The ticks are taken before this call, so those arriving during it are left for the next
    // WaitTimer.
    idleOrEnd();
    return ticks;
}

void FreeTimer(int32_t handle) {
    if (TimerSet* timers = runPart<TimerSet>()) timers->free(static_cast<uint32_t>(handle));
}

}  // namespace cmd

void system_register(RegisterSymbolFn reg) {
    // The sign before a name gives its type, % for integer and $ for string, and a command without
    // a result has none in front. The text must agree with the C++ function's own arguments and
    // result.
    reg("AppTitle$title$close_prompt=\"\"", handler<&cmd::AppTitle>());
    reg("ExecFile$command", handler<&cmd::ExecFile>());
    reg("Delay%millisecs", handler<&cmd::Delay>());
    reg("%MilliSecs", handler<&cmd::MilliSecs>());
    reg("$CommandLine", handler<&cmd::CommandLine>());
    reg("$SystemProperty$property", handler<&cmd::SystemProperty>());
    reg("$GetEnv$env_var", handler<&cmd::GetEnv>());
    reg("SetEnv$env_var$value", handler<&cmd::SetEnv>());
    reg("%CreateTimer%hertz", handler<&cmd::CreateTimer>());
    reg("%WaitTimer%timer", handler<&cmd::WaitTimer>());
    reg("FreeTimer%timer", handler<&cmd::FreeTimer>());
}

}  // namespace trevok
