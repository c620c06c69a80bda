// Turns a checked program into C for the module SDK's 32-bit compiler.
//
// Every access to program memory goes through the macros TR_INT, TR_FLOAT
// and TR_WORD over 32-bit guest addresses; guest addresses of the module's
// own data come from TR_G(symbol) and of locals the runtime must write from
// TR_L(local). The prelude defines them for the emulated tier, where a guest
// address is the pointer itself; a tier that runs the same C natively
// defines them over the arena's base instead. The generated code names no C
// pointer type (the native prelude's tr_elements apart: see CGenerator.cpp).
#pragma once

#include "basic/Ast.h"

#include <string>

namespace trevok::basic {

struct GeneratorOptions {
    bool debug = false;  // debugger hooks before every statement and around every function
    bool checks = true;  // bounds and null-object checks
    // C for the host (the native tier) over the data of the x86-32 module
    // made from the same program without this option; see docs/architecture.md.
    bool native = false;
};

std::string generateC(const Program& program, const GeneratorOptions& options);

}  // namespace trevok::basic
