// libFuzzer target for the Trevok BASIC front end: whatever the text of a
// program (and of the file it includes), lexing, parsing and checking
// neither crash nor hang, every diagnostic points into a file it read, and a
// program the front end accepts turns into C.
#include "basic/CGenerator.h"
#include "basic/FrontEnd.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// A few commands in the registry's signature form, enough for calls with
// defaults and every kind of parameter and result to be reached.
const trevok::basic::BuiltinTable& builtins() {
    static const trevok::basic::BuiltinTable table = [] {
        trevok::basic::BuiltinTable t;
        for (const char* signature :
             {"DebugLog$text", "%MilliSecs", "$Mid$string%start%count=-1", "Cls", "#Rnd#from#to=0",
              "End", "RuntimeError$message", "$Print$string=\"\""})
            t.addSignature(signature);
        return t;
    }();
    return table;
}

}  // namespace

// The input is the main file; after a byte 0, the rest is lib.tb, which the
// main file may include.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string library;
    if (size_t split = text.find('\0'); split != std::string::npos) {
        library = text.substr(split + 1);
        text.resize(split);
    }
    auto result = trevok::basic::checkSources(
        "main.tb", trevok::basic::memoryReader({{"main.tb", text}, {"lib.tb", library}}),
        builtins());
    for (const auto& d : result.diagnostics) {
        if (d.pos.file < 0 || static_cast<size_t>(d.pos.file) >= result.program->sources.size() ||
            d.pos.line < 1 || d.pos.column < 1)
            std::abort();
        (void)trevok::basic::formatDiagnostic(d, result.program->sources);
    }
    if (result.ok() && trevok::basic::generateC(*result.program, {true, true}).empty())
        std::abort();
    return 0;
}
