// The command-line rules of the entry point and of the program launch.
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

// What ExecFile opens: a quoted or blank-delimited file, then parameters
// trimmed of blanks. Without a closing quote or a blank the whole text
// (leading blanks removed) is the file.
struct ShellCommand {
    std::string file;
    std::string parameters;
};
ShellCommand splitShellCommand(std::string_view command);

}  // namespace trevok
