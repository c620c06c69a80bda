// Calls registered entries the way compiled code does: by link name, with
// 32-bit argument words.
#pragma once

#include "language/String.h"
#include "runtime/CommandRegistry.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace trevok::testing {

inline uint32_t callCommand(std::string_view linkName, std::initializer_list<uint32_t> args = {}) {
    const RegistryEntry* entry = CommandRegistry::instance().findByLinkName(linkName);
    if (!entry) throw std::runtime_error("nothing registered as " + std::string(linkName));
    std::vector<uint32_t> words(args);
    words.resize(std::max<size_t>(words.size(), 1));
    return invokeEntry(*entry, words.data());
}

// A new string argument, as its guest address word.
inline uint32_t str(std::string_view text) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(stringNew(text)));
}

// Takes a string result word: its text, the string released.
inline std::string text(uint32_t word) {
    return stringTake(reinterpret_cast<trString*>(static_cast<uintptr_t>(word)));
}

}  // namespace trevok::testing
