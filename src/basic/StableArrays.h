// Which global arrays keep their descriptor while a loop runs.
//
// An element access reads the array's storage address and sizes from its
// descriptor in guest memory. Only a Dim changes them (the runtime's
// commands are never handed a descriptor), so while a loop runs they stay
// as they were at its top unless the loop dimensions the array itself,
// calls a function that may (directly or through its own calls), or can be
// entered other than at its top (a label inside it, or a Gosub, whose
// Return jumps back in after code elsewhere has run). The generator reads
// the descriptors of such stable arrays once before the loop, instead of at
// every access: a store to an integer element could otherwise overwrite
// them as far as the C compiler knows.
#pragma once

#include "basic/Ast.h"

#include <map>
#include <set>
#include <vector>

namespace trevok::basic {

class StableArrays {
public:
    explicit StableArrays(const Program& program);

    // The arrays whose elements the loop statement (its body, and its
    // condition or counter) uses and that nothing in it can dimension; none
    // when control can enter it other than at its top.
    std::vector<const ArrayDecl*> of(const Stmt& loop) const;

private:
    // The arrays a function dimensions, itself or through the functions it calls.
    std::map<const FunctionDecl*, std::set<const ArrayDecl*>> dimensioned_;
};

}  // namespace trevok::basic
