// Reading a running program's globals by the names its module defines. Every
// address comes from the guest and is checked before it is read; a name the
// module does not define, or a value that points nowhere valid, is a
// std::runtime_error saying which.
#pragma once

#include "runtime/Loader.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace trevok::replay {

class ProgramState {
public:
    explicit ProgramState(LinkTable symbols) : symbols_(std::move(symbols)) {}

    // A global's address: the name as defined, or with the compiler's "_v"
    // prefix of globals ("score" finds "_vscore").
    bool defines(std::string_view name) const;
    uint32_t address(std::string_view name) const;
    const LinkTable& symbols() const { return symbols_; }

    int32_t integer(std::string_view name) const;
    float real(std::string_view name) const;
    std::string text(std::string_view name) const;  // a string global

    // Fields of the object a global refers to (0-based); the object must be
    // live and have the field.
    bool objectLive(std::string_view name) const;
    int32_t integerField(std::string_view name, int32_t field) const;
    float realField(std::string_view name, int32_t field) const;
    std::string textField(std::string_view name, int32_t field) const;

    // Words of guest memory, checked.
    static uint32_t wordAt(uint32_t address);

private:
    uint32_t fieldAddress(std::string_view name, int32_t field) const;
    static std::string stringAt(uint32_t address, std::string_view what);

    LinkTable symbols_;
};

}  // namespace trevok::replay
