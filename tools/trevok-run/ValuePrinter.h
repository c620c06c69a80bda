// What the debugger's print command shows: a global by name, an array
// element, or every live object of a type, read through ProgramState while
// the program is suspended.
//
//   print score         score = 1200           (no mark or %: an integer)
//   print speed#        speed# = 1.500000      (#: a float, $: a text)
//   print player        player = Player [3, "Ann", 1.500000, Null]
//   print level(3, i)   level(3, 4) = Tile [...]   (indexes: numbers or integer globals)
//   print each Enemy    every live Enemy, oldest first
#pragma once

#include "launch/ProgramState.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace trevok::console {

class ValuePrinter {
public:
    explicit ValuePrinter(const replay::ProgramState& state);

    // The lines to show; std::runtime_error saying what is wrong otherwise.
    std::vector<std::string> print(std::string_view expression) const;

    // More objects of a type than this are counted, not listed.
    static constexpr size_t kMostListed = 100;

private:
    enum class Kind { Integer, Float, Text };

    std::vector<std::string> global(const std::string& name, Kind kind,
                                    const std::string& shown) const;
    std::vector<std::string> element(const std::string& name, Kind kind, const std::string& shown,
                                     std::string_view indexText) const;
    std::string elementText(const std::string& symbol, const std::string& name, Kind kind,
                            const std::vector<int32_t>& index) const;
    std::vector<std::string> wholeArray(const std::string& symbol, Kind kind,
                                        const std::string& shown) const;
    std::vector<std::string> objectsOf(const std::string& symbol, const std::string& shown) const;
    int32_t indexValue(std::string_view text) const;

    std::string wordText(uint32_t word, Kind kind) const;
    std::string fieldText(uint32_t tagAddress, uint32_t word, int depth) const;
    std::string objectText(uint32_t object, int depth) const;
    bool isObject(uint32_t word) const;
    // The symbol a name stands for with that prefix ("_v"), or "" if none.
    std::string symbolFor(const std::string& name, std::string_view prefix) const;

    const replay::ProgramState& state_;
    std::map<uint32_t, std::string> typeNames_;  // descriptor address -> name shown
};

}  // namespace trevok::console
