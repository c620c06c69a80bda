// End, Stop, RuntimeError, DebugLog and the debugger hooks.
#include "host/CoreCommands.h"

#include "host/SystemCommands.h"
#include "language/String.h"
#include "runtime/Errors.h"
#include "runtime/Run.h"
#include "runtime/SourceTrace.h"

#include <cstring>

namespace trevok {

namespace {
// Holds the last RuntimeError text; it outlives the run that raised it.
char runtimeErrorBuffer[256];

// The run's source trace, made by the first hook of a debug build.
SourceTrace* sourceTrace() {
    // Without a current run there is nowhere to keep a trace, so the hooks test for null. Later
    // calls find the trace the first one stored in the run.
    Run* run = Run::current();
    if (!run) return nullptr;
    if (SourceTrace* trace = run->find<SourceTrace>()) return trace;
    return run->emplace<SourceTrace>();
}
}  // namespace

namespace cmd {

void End() { raiseSilent(); }

void Stop() {
    RunHost* host = runHost();
    if (!host) return;
    // In RuntimeHost this suspends and returns; the waiting happens in RuntimeHost::idle, which
    // blocks for events while the run is suspended.
    host->stopProgram();
    idleOrEnd();
}

void RuntimeError(trString* message) {
    std::string text = stringTake(message);
    // Cuts the message to 255 characters, leaving one for the terminator; strlen also ends it at
    // an embedded zero.
    size_t length = std::min<size_t>(std::strlen(text.c_str()), sizeof runtimeErrorBuffer - 1);
    std::memcpy(runtimeErrorBuffer, text.c_str(), length);
    runtimeErrorBuffer[length] = '\0';
    // Passes the static buffer rather than text, whose storage ends with this call.
    raise(runtimeErrorBuffer);
}

void DebugLog(trString* text) {
    std::string line = stringTake(text);
    if (RunHost* host = runHost()) host->onLog(line.c_str());
}

void trDebugStmt(int32_t a, int32_t b) {
    // The trace is updated first, so it already names this statement if the run ends below.
    if (SourceTrace* trace = sourceTrace()) trace->statement(static_cast<uint32_t>(a), b);
    RunHost* host = runHost();
    if (!host) return;
    host->onStatement(a, b);
    // The pump lets a loop that calls no commands still be ended: false means the program is no
    // longer running.
    if (!host->idleEveryMillisecond()) raiseSilent();
}

// Unlike trDebugStmt, the enter and leave hooks do not pump events.
void trDebugEnter(int32_t a, int32_t b, int32_t c) {
    if (SourceTrace* trace = sourceTrace())
        trace->enter(static_cast<uint32_t>(a), static_cast<uint32_t>(b), c);
    if (RunHost* host = runHost()) host->onEnterFunction(a, b, c);
}

void trDebugLeave() {
    if (SourceTrace* trace = sourceTrace()) trace->leave();
    if (RunHost* host = runHost()) host->onLeaveFunction();
}

}  // namespace cmd

void core_register(RegisterSymbolFn reg) {
    reg("End", handler<&cmd::End>());
    reg("Stop", handler<&cmd::Stop>());
    reg("RuntimeError$message", handler<&cmd::RuntimeError>());
    reg("DebugLog$text", handler<&cmd::DebugLog>());
    // The hooks are registered by bare name, without a parameter list, although two of them take
    // arguments.
    reg("_trDebugStmt", handler<&cmd::trDebugStmt>());
    reg("_trDebugEnter", handler<&cmd::trDebugEnter>());
    reg("_trDebugLeave", handler<&cmd::trDebugLeave>());
    system_register(reg);
}

}  // namespace trevok
