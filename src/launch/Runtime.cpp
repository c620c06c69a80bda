// The runtime's public entry points: the Runtime interface object handed out
// by runtimeGetRuntime, and runtimeLinkModule.
#include "trevok/runtime.h"

#include "cpu/Executor.h"
#include "cpu/Loader.h"
#include "cpu/NativeProgram.h"
#include "launch/ProgramLaunch.h"
#include "runtime/CommandRegistry.h"
#include "runtime/Errors.h"
#include "runtime/Run.h"

#include <ostream>
#include <span>
#include <string>

namespace trevok {

namespace {
class RuntimeImpl final : public Runtime {
public:
    int32_t interfaceVersion() override { return 169; }

    // Each call gives the next signature of the registry, which fills itself on the first one. The
    // call past the last signature clears it and gives null, so a caller loops until null.
    const char* nextSymbol() override { return CommandRegistry::instance().nextSymbol(); }

    // Gives -1 for a signature the registry does not hold.
    int32_t symbolAddress(const char* signature) override {
        return CommandRegistry::instance().symbolAddress(signature);
    }

    void setInstance(void* instance) override { instance_ = instance; }

    void closeRuntime() override { CommandRegistry::instance().clear(); }

    void runProgram(uint32_t entry, const char* commandLine, Debugger* debugger, bool debugChecks,
                    int32_t windowFlags) override {
        // A module's emulator loads while the command modules are made.
        RunRequest request;
        if (!isNativeEntry(entry)) request.windowOpened = &preloadEmulator;
        // Takes `entry` by value, so the closure stays good however long the request is kept.
        request.entry = [entry] {
            if (isNativeEntry(entry)) runNativeEntry(entry, &endIfRequested);
            else runGuestEntry(entry, &endIfRequested);
        };
        // A null command line counts as an empty one.
        request.commandLine = commandLine ? commandLine : "";
        request.debugger = debugger;
        request.debugChecks = debugChecks;
        request.windowFlags = windowFlags;
        launchProgram(request);
    }

    void requestStop() override { Run::requestStop(); }

    void requestResume() override { Run::requestResume(); }

    void requestEnd() override { Run::requestEnd(); }

    void memoryReport(std::streambuf* out) override {
        std::ostream stream(out);  // the report is empty by design
    }

private:
    void* instance_ = nullptr;  // the embedding program's, kept for it
};
}  // namespace

}  // namespace trevok

extern "C" __attribute__((visibility("default"))) trevok::Runtime* runtimeGetRuntime() {
    // Made on the first call and kept until the process ends; callers share this one object and
    // must not delete it.
    static trevok::RuntimeImpl runtime;
    return &runtime;
}

extern "C" __attribute__((visibility("default"))) uint32_t runtimeLinkModule(const void* image,
                                                                             size_t size,
                                                                             const char** failure) {
    // Outlives the call so that `*failure` can point into it. The next call on the same thread
    // overwrites it, so a caller that wants to keep the text copies it first.
    thread_local std::string failureText;
    trevok::LinkTable table = trevok::buildLinkTable(*runtimeGetRuntime());
    // A null image gives an empty span whatever `size` says, so no byte is read through the null
    // pointer.
    auto bytes = std::span(static_cast<const uint8_t*>(image), image ? size : 0);
    trevok::LinkResult result = trevok::linkModule(bytes, table);
    failureText = result.message();
    // The caller may pass no `failure`; if it does, null there means that the module linked.
    if (failure) *failure = result.ok() ? nullptr : failureText.c_str();
    return result.entry;
}
