// Where in the program a runtime error happened, in the module's own names:
//
//   in DrawImage, called from draw_player+0x25     (an error raised by a command)
//   at write_score+0x7                             (a processor fault in module code)
//   in the block at write_score+0x0                (a memory fault outside debug runs:
//                                                   the instruction is in the block there)
//   called from main_loop+0x51
//   called from __MAIN+0x12
//
// A Trevok BASIC program built with --debug is described in its own source
// instead, from the run's SourceTrace:
//
//   in _trNullObjEx, called from get_x at main.tb:12
//   called from main program at main.tb:30
//
// Captured when an error is raised, before it is reported, so a debugger
// can show it beside the text (runtimeErrorLocation in trevok/runtime.h).
#pragma once

#include <string>
#include <vector>

namespace trevok {

// A place in running code named for a person: the runtime entry it called
// (when a command raised the error), or where it faulted, and its callers,
// innermost first.
struct CodePlaces {
    std::string entry;          // "DrawImage"; empty when code faulted
    bool fromEntry = false;     // the error came from a runtime entry
    std::string fault;          // "write_score+0x7"
    bool faultInBlock = false;  // ... or only the start of its block
    std::vector<std::string> callers;
};

// Records the location of the error being raised on this thread: empty
// when no compiled code of the run was executing.
void captureErrorLocation();

// The lines of the last captured location, innermost first.
const std::vector<std::string>& errorLocationLines();

// Those lines joined: at most `frames` of them, separated by `separator`.
std::string errorLocationText(size_t frames, const char* separator);

}  // namespace trevok
