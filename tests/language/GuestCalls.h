// Calls runtime entries through the registry by link name, with 32-bit
// argument words, the way compiled code reaches them.
#pragma once

#include "cpu/GuestArena.h"
#include "language/BasicCommands.h"
#include "language/MathCommands.h"
#include "support/CallCommand.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace trevok::testing {

inline uint32_t word(const void* pointer) { return guestAddress(pointer); }
inline trString* asString(uint32_t word) { return stringFromValue(word); }

// The entry under a link name; a missing one ends the test.
inline const RegistryEntry& entry(std::string_view link) {
    const RegistryEntry* found = CommandRegistry::instance().findByLinkName(link);
    if (!found) throw std::runtime_error("no entry " + std::string(link));
    return *found;
}

// Guest memory that a compiled module's data would provide (descriptors,
// variables, data tables); freed at the end of the test.
class GuestData {
public:
    GuestData() = default;
    GuestData(const GuestData&) = delete;
    GuestData& operator=(const GuestData&) = delete;
    ~GuestData() {
        for (void* block : blocks_) GuestArena::instance().release(block);
    }
    uint32_t* words(std::initializer_list<uint32_t> values) {
        auto* w = words(values.size());
        size_t i = 0;
        for (uint32_t v : values) w[i++] = v;
        return w;
    }
    uint32_t* words(size_t count) {
        void* block = GuestArena::instance().allocate(count * 4 + 4);
        blocks_.push_back(block);
        return static_cast<uint32_t*>(block);
    }
    // A user type descriptor as the compiler lays it out: tag 5, both list
    // heads linked to themselves, the field count and the field types.
    uint32_t* objectType(std::initializer_list<uint32_t> fieldTypes) {
        uint32_t* w = words(12 + fieldTypes.size());
        w[0] = 5;
        for (uint32_t* head : {w + 1, w + 6}) {
            head[1] = head[2] = guestAddress(head);
            head[4] = static_cast<uint32_t>(-1);
        }
        w[11] = static_cast<uint32_t>(fieldTypes.size());
        size_t i = 12;
        for (uint32_t type : fieldTypes) w[i++] = type;
        return w;
    }
    const char* text(std::string_view value) {
        auto* bytes = reinterpret_cast<char*>(words(value.size() / 4 + 1));
        value.copy(bytes, value.size());
        bytes[value.size()] = '\0';
        return bytes;
    }

private:
    std::vector<void*> blocks_;
};

// Address of a type tag word (_trIntType ...), as the linker resolves it.
inline uint32_t tagWord(std::string_view link) { return guestAddress(entry(link).handler.native); }

// Every test starts from a freshly created run of the language modules.
// `data` outlives the run, as a module's data outlives its run.
class LanguageTest : public ::testing::Test {
protected:
    GuestData data;

    void SetUp() override {
        basicModule().create();
        mathModule().create();
    }
    void TearDown() override {
        mathModule().close();
        basicModule().close();
    }
};

}  // namespace trevok::testing
