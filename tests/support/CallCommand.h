// Calls registered entries the way compiled code does: by link name, with
// 32-bit argument words.
#pragma once

#include "support/GuestWords.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace trevok::testing {

// Tests pass exactly the words compiled code would: any other count is a
// fault in the test. Answers 0 (and fails the test) when nothing is
// registered under the name.
inline uint32_t call(std::string_view linkName, std::initializer_list<uint32_t> args = {}) {
    const RegistryEntry* entry = findCommand(linkName);
    if (!entry) return 0;
    EXPECT_EQ(entry->handler.argCount, args.size()) << linkName;
    return invokeWords(*entry, args);
}

inline int32_t callInt(std::string_view linkName, std::initializer_list<uint32_t> args = {}) {
    return static_cast<int32_t>(call(linkName, args));
}

inline float callFloat(std::string_view linkName, std::initializer_list<uint32_t> args = {}) {
    return asFloat(call(linkName, args));
}

}  // namespace trevok::testing
