/*
 * Looks up a module's symbols by name and turns the guest words behind them into integers, floats,
 * strings and object fields. The typed getters resolve a name to an address and read through
 * wordAt(), which refuses addresses outside the guest arena. Field getters go through
 * fieldAddress() first, and text getters finish in stringAt(). No value is cached, so a call sees
 * memory as it is at that moment.
 */
#include "replay/ProgramState.h"

#include "cpu/GuestArena.h"
#include "language/Objects.h"
#include "language/String.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace trevok::replay {

namespace {
// Guest addresses are used as host addresses: the 32-bit value is widened, not translated.
const void* hostPointer(uint32_t address) { return reinterpret_cast<const void*>(uintptr_t{address}); }

[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }
}  // namespace

bool ProgramState::defines(std::string_view name) const {
    return symbols_.contains(name) || symbols_.contains("_v" + std::string(name));
}

uint32_t ProgramState::address(std::string_view name) const {
    // The exact name wins: when both "score" and "_vscore" are defined, "score" gives the first.
    if (auto found = symbols_.find(name); found != symbols_.end()) return found->second;
    if (auto found = symbols_.find("_v" + std::string(name)); found != symbols_.end()) return found->second;
    fail("the module defines no symbol '" + std::string(name) + "'");
}

uint32_t ProgramState::wordAt(uint32_t address) {
    const void* at = hostPointer(address);
    // The test asks for all four bytes, not just the first, and must come before the copy below.
    if (!GuestArena::instance().contains(at, 4))
        fail("address " + std::to_string(address) + " is outside the program's memory");
    uint32_t word;
    // Copied rather than dereferenced, since a guest address need not be aligned for a 32-bit
    // load.
    std::memcpy(&word, at, 4);
    return word;
}

int32_t ProgramState::integer(std::string_view name) const {
    return static_cast<int32_t>(wordAt(address(name)));
}

float ProgramState::real(std::string_view name) const { return std::bit_cast<float>(wordAt(address(name))); }

// Only a live string record is read: a stale or forged value is reported.
std::string ProgramState::stringAt(uint32_t address, std::string_view what) {
    // Address zero reads as the empty string, not as an error.
    if (address == 0) return {};
    std::string result;
    bool found = false;
    // The address is only compared with the live records; text is read from a record that matched.
    forEachLiveString([&](const trString* s) {
        if (!found && s == hostPointer(address)) {
            result = s->text;
            found = true;
        }
    });
    if (!found) fail(std::string(what) + " holds no live string");
    return result;
}

std::string ProgramState::text(std::string_view name) const {
    return stringAt(wordAt(address(name)), "'" + std::string(name) + "'");
}

bool ProgramState::objectLive(std::string_view name) const {
    const uint32_t object = wordAt(address(name));
    return object != 0 && wordAt(object) != 0;
}

uint32_t ProgramState::fieldAddress(std::string_view name, int32_t field) const {
    const std::string what = "'" + std::string(name) + "'";
    const uint32_t object = wordAt(address(name));
    if (object == 0) fail(what + " refers to no object");
    // A deleted object is told by its zero `fields` word, so this test comes before the type is
    // followed.
    const uint32_t fields = wordAt(object + offsetof(trObject, fields));
    if (fields == 0) fail(what + " refers to a deleted object");
    const uint32_t type = wordAt(object + offsetof(trObject, type));
    const uint32_t count = wordAt(type + offsetof(trObjectType, fieldCount));
    if (field < 0 || static_cast<uint32_t>(field) >= count)
        fail(what + " has no field " + std::to_string(field) + " (its type has " + std::to_string(count) + ")");
    // Fields are 4-byte words: field 2 of an object whose fields start at 0x1000 lies at 0x1008.
    return fields + 4 * static_cast<uint32_t>(field);
}

int32_t ProgramState::integerField(std::string_view name, int32_t field) const {
    return static_cast<int32_t>(wordAt(fieldAddress(name, field)));
}

float ProgramState::realField(std::string_view name, int32_t field) const {
    return std::bit_cast<float>(wordAt(fieldAddress(name, field)));
}

std::string ProgramState::textField(std::string_view name, int32_t field) const {
    return stringAt(wordAt(fieldAddress(name, field)),
                    "field " + std::to_string(field) + " of '" + std::string(name) + "'");
}

}  // namespace trevok::replay
