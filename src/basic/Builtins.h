// The runtime's commands as the front end sees them, read from their
// registry signature texts ("%LoadFont$fontname%height=12%bold=0"). The
// compiler fills the table from the runtime's registry; nothing here lists
// commands by hand.
#pragma once

#include "basic/Ast.h"

#include <map>
#include <optional>
#include <string_view>

namespace trevok::basic {

class BuiltinTable {
public:
    // Adds a command from its signature; support routines (texts that begin
    // with "_") are not commands and are skipped. False for a text that is
    // not a well-formed signature.
    bool addSignature(std::string_view signature);
    const Builtin* find(std::string_view name) const;
    std::vector<std::string> names() const;
    size_t size() const { return byName_.size(); }

private:
    std::map<std::string, Builtin> byName_;  // lower-case name -> command
};

// One signature as a command, or nullopt when the text is malformed.
std::optional<Builtin> parseSignature(std::string_view signature);

}  // namespace trevok::basic
