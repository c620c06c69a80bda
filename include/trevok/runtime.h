// Trevok runtime: the interface a host program (the stand-alone entry point,
// trevok-run, a development environment) uses to drive the runtime.
//
// Both classes are laid out as plain virtual tables in a fixed slot order;
// they have no virtual destructor so that slot 1 is the first function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <streambuf>

namespace trevok {

// Callbacks from a running program, made on the thread that called runProgram.
class Debugger {
public:
    virtual void onResumed() = 0;
    virtual void onSuspended() = 0;
    virtual void onStatement(int32_t a, int32_t b) = 0;
    virtual void onEnterFunction(int32_t a, int32_t b, int32_t c) = 0;
    virtual void onLeaveFunction() = 0;
    virtual void onInfo(const char* text) = 0;
    virtual void onError(const char* text) = 0;
    virtual void onLog(const char* text) = 0;
    // Never called by the runtime; kept so the table has its full size.
    virtual int32_t reservedQuery() { return 0; }
    virtual void reservedNotify(int32_t) {}

protected:
    ~Debugger() = default;
};

class Runtime {
public:
    virtual int32_t interfaceVersion() = 0;                    // always 169
    virtual const char* nextSymbol() = 0;                      // null ends a pass
    virtual int32_t symbolAddress(const char* signature) = 0;  // -1 if unknown
    virtual void setInstance(void* instance) = 0;
    virtual void closeRuntime() = 0;
    virtual void runProgram(uint32_t entry, const char* commandLine, Debugger* debugger,
                            bool debugChecks, int32_t windowFlags) = 0;
    virtual void requestStop() = 0;
    virtual void requestResume() = 0;
    virtual void requestEnd() = 0;
    virtual void memoryReport(std::streambuf* out) = 0;

protected:
    ~Runtime() = default;
};

}  // namespace trevok

extern "C" trevok::Runtime* runtimeGetRuntime();

// Links a module image held in memory (the bytes of a module resource: its
// blob, defined symbols and fixups) against every registered entry and
// places it in the runtime's guest memory, where it stays for the rest of the
// process. Answers the entry to pass to runProgram, or 0 when the module
// cannot be linked; then *failure (when not null) points to the reason,
// "Unable to run Trevok Basic module" or "Can't find symbol: " and the name,
// valid until the next call on the same thread.
extern "C" uint32_t runtimeLinkModule(const void* image, size_t size, const char** failure);

// Where the error that a Debugger's onError is being told happened in the
// program, in the module's own names, one frame a line, innermost first:
//   "in DrawImage, called from draw_player+0x25\ncalled from __MAIN+0x12"
//   "at write_score+0x7\ncalled from __MAIN+0x12"     (a processor fault)
// Null when the error did not come from compiled code. Valid on the thread
// that runs the program until its next error.
extern "C" const char* runtimeErrorLocation();
