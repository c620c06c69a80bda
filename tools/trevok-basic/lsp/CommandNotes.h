// What each command does, by name, for hover and signature help.
#pragma once

#include <map>
#include <string>

namespace trevok::basic::lsp {

std::map<std::string, std::string> commandNotes();

}  // namespace trevok::basic::lsp
