// The stand-alone executable's entry point: links the module stored in its
// own file (resource 1111) and runs it.
#pragma once

namespace trevok {

// Answers the process exit code: 0 after a run (however it ended) and after
// a missing symbol, -1 when no module can be loaded.
int standaloneMain(int argc, char** argv);

}  // namespace trevok
