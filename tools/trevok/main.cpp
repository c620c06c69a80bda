#include "EntryPoint.h"
#include "formats/Resources.h"

// Marks this executable as the runtime's stand-alone stub: trevok-module
// bind puts a module only into a file that carries this section, which
// strip keeps.
[[gnu::used, gnu::section(".trevok.stub")]] static const char kStubMark[] =
    "Trevok stand-alone runtime";

int main(int argc, char** argv) { return trevok::standaloneMain(argc, argv); }
