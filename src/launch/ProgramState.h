// Reading a running program's globals, arrays and objects by the names its
// module defines. Every address comes from the guest and is checked before it
// is read; a name the module does not define, or a value that points nowhere
// valid, is a std::runtime_error saying which.
//
// Names are looked up as given, then with the compiler's prefix for their
// kind: "score" finds "_vscore", the array "level" "_alevel", the type
// "enemy_t" "_tenemy_t".
#pragma once

#include "cpu/Loader.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace trevok::replay {

// An object of the program (the guest address of its header); 0 is none.
struct ObjectRef {
    uint32_t address = 0;
    explicit operator bool() const { return address != 0; }
    bool operator==(const ObjectRef&) const = default;
};

class ProgramState {
public:
    explicit ProgramState(LinkTable symbols) : symbols_(std::move(symbols)) {}

    bool defines(std::string_view name) const;
    // A global's address ("score" or "_vscore").
    uint32_t address(std::string_view name) const;
    const LinkTable& symbols() const { return symbols_; }

    // Global variables by kind.
    int32_t integer(std::string_view name) const;
    float real(std::string_view name) const;
    std::string text(std::string_view name) const;
    ObjectRef object(std::string_view name) const;

    // Elements of a dimensioned global array ("level" or "_alevel"), one
    // index per dimension, each checked against its size.
    int32_t arrayInteger(std::string_view name, std::initializer_list<int32_t> index) const;
    float arrayReal(std::string_view name, std::initializer_list<int32_t> index) const;
    std::string arrayText(std::string_view name, std::initializer_list<int32_t> index) const;
    ObjectRef arrayObject(std::string_view name, std::initializer_list<int32_t> index) const;
    // The size of each dimension; empty while the array is not dimensioned.
    std::vector<int32_t> arraySizes(std::string_view name) const;

    // The live objects of a type ("enemy_t" or "_tenemy_t"), oldest first.
    std::vector<ObjectRef> objectsOf(std::string_view typeName) const;

    // Fields of an object (0-based); it must be live and have the field.
    bool live(ObjectRef object) const;
    int32_t integerField(ObjectRef object, int32_t field) const;
    float realField(ObjectRef object, int32_t field) const;
    std::string textField(ObjectRef object, int32_t field) const;
    ObjectRef objectField(ObjectRef object, int32_t field) const;

    // A word of guest memory, checked.
    static uint32_t wordAt(uint32_t address);

private:
    uint32_t lookup(std::string_view name, std::string_view prefix, std::string_view kind) const;
    uint32_t elementAddress(std::string_view name, std::initializer_list<int32_t> index) const;
    uint32_t fieldAddress(ObjectRef object, int32_t field) const;
    static std::string stringAt(uint32_t address, const std::string& what);

    LinkTable symbols_;
};

}  // namespace trevok::replay
