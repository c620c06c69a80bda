// The registry of every entry that compiled code can import: commands and
// runtime support symbols, keyed by the identity of their signature text.
#pragma once

#include "runtime/Handler.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace trevok {

using RegisterSymbolFn = void (*)(const char* signature, const Handler& handler);

struct RegistryEntry {
    const char* signature;  // the key: compared by address, never by contents
    Handler handler;
};

class CommandRegistry {
public:
    static CommandRegistry& instance();

    // Enters a pair; a signature object already present gets the new handler.
    void registerSymbol(const char* signature, const Handler& handler);

    // One enumeration pass: fills the registry when empty, returns each
    // signature in order, then empties the registry and returns null.
    const char* nextSymbol();

    // The entry registered under this very text object, or null.
    const RegistryEntry* find(const char* signature) const;

    // The guest address compiled code calls for this text object, or -1.
    int32_t symbolAddress(const char* signature) const;

    // Fills the registry if it is empty (without starting a pass).
    void fill();
    void clear();
    bool empty() const { return entries_.empty(); }
    const std::vector<RegistryEntry>& entries() const { return entries_; }

    // Looks an entry up by its link name (fills the registry first); used by
    // tests and tools that call commands the way compiled code does.
    const RegistryEntry* findByLinkName(std::string_view linkName);

private:
    std::vector<RegistryEntry> entries_;
    std::unordered_map<const char*, size_t> index_;
    size_t position_ = 0;
};

// "%LoadImage$bmpfile" -> "_floadimage", "_trStrLoad" -> "__trStrLoad".
std::string linkName(std::string_view signature);
// "%LoadImage$bmpfile" -> "LoadImage", "_trStrLoad" -> "_trStrLoad": the
// name a C module calls the entry by.
std::string commandName(std::string_view signature);

// Runs every registration function in the fixed order (core entries first).
void registerAllSymbols(RegisterSymbolFn registerSymbol);

// Calls a registered entry with argument words, as compiled code would.
uint32_t invokeEntry(const RegistryEntry& entry, const uint32_t* args);

}  // namespace trevok
