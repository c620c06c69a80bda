/*
 * Turns a guest address into readable text through ordered maps: first the module with the nearest
 * base at or below it, then the nearest name within that module. One mutex guards both the modules
 * and the separate table of entries.
 */
#include "runtime/CodeNames.h"

#include <cstdio>

namespace trevok {

namespace {

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

}  // namespace

CodeNames& CodeNames::instance() {
    static CodeNames names;
    return names;
}

void CodeNames::addModule(uint32_t base, uint32_t size,
                          const std::vector<std::pair<std::string, uint32_t>>& symbols) {
    Module module{size, {}};
    for (const auto& [name, address] : symbols) {
        // The test against base comes first, so the unsigned subtraction after it cannot wrap.
        if (name.empty() || name.front() == '.' || address < base || address - base >= size)
            continue;
        module.names.emplace(address - base, name);  // the first name at an offset stays
    }
    std::lock_guard lock(mutex_);
    // Adding a base again replaces the names held for it.
    modules_.insert_or_assign(base, std::move(module));
}

void CodeNames::addEntry(uint32_t address, std::string name) {
    std::lock_guard lock(mutex_);
    entries_.insert_or_assign(address, std::move(name));
}

std::string CodeNames::describe(uint32_t address) const {
    std::lock_guard lock(mutex_);
    auto module = modules_.upper_bound(address);
    if (module == modules_.begin()) return hex(address);
    --module;
    const uint32_t offset = address - module->first;
    if (offset >= module->second.size) return hex(address);
    const auto& names = module->second.names;
    // upper_bound finds the first name past the offset, so the one before it is wanted: with names
    // at 0x10 and 0x40, offset 0x45 gives the second name "+0x5".
    auto name = names.upper_bound(offset);
    if (name == names.begin()) return "module+" + hex(offset);
    --name;
    return name->second + "+" + hex(offset - name->first);
}

std::string CodeNames::entryName(uint32_t address) const {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(address);
    return found == entries_.end() ? std::string() : found->second;
}

}  // namespace trevok
