// Calls the socket commands through the registry the way compiled code does,
// inside a run frame, over real sockets on the loopback interface.
#pragma once

#include "support/GuestWords.h"
#include "support/Recorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace trevok::testing {

constexpr uint32_t kLoopback = (127u << 24) | 1u;

// Net tests pass exactly the words compiled code would; any other count is
// a fault in the test.
inline uint32_t call(std::string_view linkName, std::initializer_list<uint32_t> args = {}) {
    const RegistryEntry* entry = findCommand(linkName);
    if (!entry) return 0;
    EXPECT_EQ(entry->handler.argCount, args.size()) << linkName;
    return invokeWords(*entry, args);
}

inline int32_t callInt(std::string_view linkName, std::initializer_list<uint32_t> args = {}) {
    return static_cast<int32_t>(call(linkName, args));
}

}  // namespace trevok::testing
