// The members of the registry that need what lies above the bottom layer:
// every module's registration (the module table) fills it, and the thunk
// table gives its entries their guest addresses.
#include "runtime/CommandRegistry.h"

#include "cpu/ThunkTable.h"
#include "launch/ModuleTable.h"

namespace trevok {

void CommandRegistry::fill() {
    if (!entries_.empty()) return;
    registerAllSymbols([](const char* signature, const Handler& handler) {
        CommandRegistry::instance().registerSymbol(signature, handler);
    });
    position_ = 0;
}

const char* CommandRegistry::nextSymbol() {
    if (entries_.empty()) fill();
    if (position_ >= entries_.size()) {
        clear();
        return nullptr;
    }
    return entries_[position_++].signature;
}

int32_t CommandRegistry::symbolAddress(const char* signature) const {
    const RegistryEntry* entry = find(signature);
    if (!entry) return -1;
    return static_cast<int32_t>(ThunkTable::instance().addressFor(entry->handler));
}

const RegistryEntry* CommandRegistry::findByLinkName(std::string_view name) {
    fill();
    for (const RegistryEntry& entry : entries_) {
        if (linkName(entry.signature) == name) return &entry;
    }
    return nullptr;
}

}  // namespace trevok
