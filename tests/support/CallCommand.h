// Calls registered entries the way compiled code does: by link name, with
// 32-bit argument words.
#pragma once

#include "support/GuestWords.h"

namespace trevok::testing {

// Answers 0 (and fails the test) when nothing is registered under the name.
inline uint32_t call(std::string_view linkName, std::initializer_list<uint32_t> args = {}) {
    const RegistryEntry* entry = findCommand(linkName);
    return entry ? invokeWords(*entry, args) : 0;
}

}  // namespace trevok::testing
