/*
 * Stores command handlers by signature, with an index from signature to position in the entry
 * list, and derives two kinds of name from a signature: one for linking and one as the program
 * writes it.
 */
#include "runtime/CommandRegistry.h"

#include <cctype>

namespace trevok {

namespace {
bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
}  // namespace

thread_local constinit const void* directEntryCalled = nullptr;

CommandRegistry& CommandRegistry::instance() {
    static CommandRegistry registry;
    return registry;
}

void CommandRegistry::registerSymbol(const char* signature, const Handler& handler) {
    auto found = index_.find(signature);
    if (found != index_.end()) {
        // Registering a signature again swaps its handler in place, so its position and the index
        // stay valid.
        entries_[found->second].handler = handler;
        return;
    }
    index_.emplace(signature, entries_.size());
    entries_.push_back(RegistryEntry{signature, handler});
}

const RegistryEntry* CommandRegistry::find(const char* signature) const {
    auto found = index_.find(signature);
    return found == index_.end() ? nullptr : &entries_[found->second];
}

void CommandRegistry::clear() {
    entries_.clear();
    index_.clear();
    position_ = 0;
}

// A leading underscore keeps the whole signature, case included, behind one more underscore.
// Otherwise one leading type mark is dropped and the name is lowercased up to the first character
// that cannot belong to it: "%KeyDown%key" becomes "_fkeydown".
std::string linkName(std::string_view signature) {
    if (!signature.empty() && signature.front() == '_') return "_" + std::string(signature);
    if (!signature.empty() && !isAsciiAlnum(signature.front())) signature.remove_prefix(1);
    std::string name = "_f";
    for (char c : signature) {
        if (!isAsciiAlnum(c) && c != '_') break;
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

// Cuts at the same place but keeps the case, so "%KeyDown%key" gives "KeyDown"; a leading
// underscore counts as part of the name.
std::string commandName(std::string_view signature) {
    if (!signature.empty() && signature.front() != '_' && !isAsciiAlnum(signature.front()))
        signature.remove_prefix(1);
    size_t end = 0;
    while (end < signature.size() && (isAsciiAlnum(signature[end]) || signature[end] == '_')) ++end;
    return std::string(signature.substr(0, end));
}

uint32_t invokeEntry(const RegistryEntry& entry, const uint32_t* args) {
    return entry.handler.invoke(args);
}

}  // namespace trevok
