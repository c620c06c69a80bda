// Argument and result words as compiled code passes them to registered
// entries (numbers as their 32-bit words, strings as their string values), and
// the error text an entry raises.
#pragma once

#include "language/String.h"
#include "runtime/CommandRegistry.h"
#include "runtime/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace trevok::testing {

inline uint32_t word(float value) { return std::bit_cast<uint32_t>(value); }
inline uint32_t word(int32_t value) { return static_cast<uint32_t>(value); }
inline float asFloat(uint32_t result) { return std::bit_cast<float>(result); }

// A new string argument, as its value word; the callee consumes it (as
// compiled code gets it from _trStrConst).
inline uint32_t str(std::string_view text) { return stringValue(stringNew(text)); }

// The text of a returned string, which the caller owns and releases here.
inline std::string takeText(uint32_t result) { return stringTake(stringFromValue(result)); }

// The entry registered under a link name; a missing one fails the test.
inline const RegistryEntry* findCommand(std::string_view linkName) {
    const RegistryEntry* entry = CommandRegistry::instance().findByLinkName(linkName);
    if (!entry) ADD_FAILURE() << "nothing registered as " << linkName;
    return entry;
}

// Invokes an entry with the given words, padded with zero words so that an
// entry never reads past them.
inline uint32_t invokeWords(const RegistryEntry& entry, std::initializer_list<uint32_t> args) {
    std::vector<uint32_t> words(args);
    words.resize(std::max<size_t>(words.size(), 16), 0);
    return invokeEntry(entry, words.data());
}

// The error text a call raises, "" when it returns normally.
template <typename F>
std::string raised(F&& body) {
    try {
        body();
    } catch (const trEx& ex) {
        return ex.text ? ex.text : "(silent end)";
    }
    return "";
}

}  // namespace trevok::testing
