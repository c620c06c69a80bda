// The command-line rules of the entry point and of the run frame.
#pragma once

#include <string>
#include <string_view>

namespace trevok {

// The arguments part of a whole process command line: leading blanks go,
// then a quoted or blank-delimited program path is cut off. Only 0x20
// counts as a blank.
std::string argumentsOf(std::string_view commandLine);

// Blanks (0x20 only) removed from both ends.
std::string trimBlanks(std::string_view text);

}  // namespace trevok
