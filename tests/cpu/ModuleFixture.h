// Test modules built with trevok_add_module: reading, linking in process
// (with extra test entries registered beside the runtime's own) and reaching
// their globals through the defined-symbol records.
#pragma once

#include "cpu/GuestArena.h"
#include "formats/ModuleFormat.h"
#include "runtime/CommandRegistry.h"
#include "trevok/runtime.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace trevok::testing {

inline std::string modulePath(const std::string& name) {
    return std::string(TREVOK_BUILD_DIR) + "/tests/modules/" + name + ".tbm";
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
}

struct TestEntry {
    const char* signature;  // a static text: the registry keys by identity
    Handler handler;
};

class LinkedModule {
public:
    // Links the module with `extra` entries added to the registry's pass.
    explicit LinkedModule(const std::string& name, std::vector<TestEntry> extra = {}) {
        auto bytes = readBytes(modulePath(name));
        auto image = parseModuleImage(bytes);
        if (!image) {
            ADD_FAILURE() << "cannot read module " << name;
            return;
        }
        for (const ModuleRecord& record : image->defined) symbols_[record.name] = record.offset;
        CommandRegistry& registry = CommandRegistry::instance();
        registry.clear();
        registry.fill();
        for (const TestEntry& entry : extra)
            registry.registerSymbol(entry.signature, entry.handler);
        const char* failure = nullptr;
        entry_ = runtimeLinkModule(bytes.data(), bytes.size(), &failure);
        if (!entry_) ADD_FAILURE() << "cannot link " << name << ": " << (failure ? failure : "");
    }

    uint32_t entry() const { return entry_; }

    template <typename T>
    T& global(const std::string& name) const {
        return *guestPointer<T>(entry_ + static_cast<uint32_t>(symbols_.at(name)));
    }

    void run(Debugger& debugger, const std::string& commandLine = "",
             bool debugChecks = true) const {
        runtimeGetRuntime()->runProgram(entry_, commandLine.c_str(), &debugger, debugChecks, 0);
    }

private:
    uint32_t entry_ = 0;
    std::map<std::string, int32_t> symbols_;
};

}  // namespace trevok::testing
