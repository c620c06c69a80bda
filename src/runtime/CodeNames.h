// Names for addresses of guest code: the functions of every module linked
// in this process and the runtime entries they call, so that an error can
// say where in the program it happened. Process-wide because what it names
// is: a linked blob and the entries' stubs stay for the rest of the process.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace trevok {

class CodeNames {
public:
    static CodeNames& instance();

    // A module's blob and its defined symbols (name, guest address); names
    // of sections (".text.draw") are left out, every other name is taken.
    void addModule(uint32_t base, uint32_t size,
                   const std::vector<std::pair<std::string, uint32_t>>& symbols);
    // A runtime entry's stub and the name a program calls it by.
    void addEntry(uint32_t address, std::string name);

    // "draw_player+0x2a" (the nearest name at or below the address in its
    // module), "module+0x2a" when the module names nothing before it, or
    // "0x0804a01c" outside every module.
    std::string describe(uint32_t address) const;
    // "DrawImage" for an entry's stub; empty for any other address.
    std::string entryName(uint32_t address) const;

private:
    struct Module {
        uint32_t size = 0;
        std::map<uint32_t, std::string> names;  // offset -> name
    };

    mutable std::mutex mutex_;
    std::map<uint32_t, Module> modules_;  // by base
    std::map<uint32_t, std::string> entries_;
};

}  // namespace trevok
