// Calls graphics commands the way compiled code does: through the registry,
// with 32-bit argument words, inside a run frame.
#pragma once

#include "language/String.h"
#include "runtime/CommandRegistry.h"
#include "support/Recorder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace trevok::testing {

inline uint32_t call(const char* linkName, std::initializer_list<uint32_t> args = {}) {
    const RegistryEntry* entry = CommandRegistry::instance().findByLinkName(linkName);
    if (!entry) ADD_FAILURE() << "no entry " << linkName;
    std::vector<uint32_t> words(args);
    words.resize(16, 0);
    return entry ? invokeEntry(*entry, words.data()) : 0;
}

inline uint32_t word(float value) { return std::bit_cast<uint32_t>(value); }
inline uint32_t word(int32_t value) { return static_cast<uint32_t>(value); }
inline uint32_t text(const std::string& value) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(stringNew(value)));
}
inline std::string takeText(uint32_t result) {
    return stringTake(reinterpret_cast<trString*>(static_cast<uintptr_t>(result)));
}

// Runs body as a program; answers the debugger's record (the last entry is
// "info Program has ended" when the body returned, or the error).
inline std::vector<std::string> runProgram(std::function<void()> body, bool debugChecks = true) {
    RecordingDebugger debugger;
    runNative(std::move(body), &debugger, "", debugChecks);
    return debugger.events();
}

inline std::string lastEvent(const std::vector<std::string>& events) {
    return events.empty() ? std::string() : events.back();
}

}  // namespace trevok::testing
