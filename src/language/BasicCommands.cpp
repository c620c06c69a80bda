// The language support module: type tags, strings, arrays, objects, data
// statements, the numeric helpers and RuntimeStats.
#include "language/BasicCommands.h"

#include "cpu/GuestArena.h"
#include "language/Arrays.h"
#include "language/DataStatements.h"
#include "language/NumericSupport.h"
#include "language/Objects.h"
#include "language/RuntimeStats.h"
#include "language/String.h"
#include "language/StringSupport.h"
#include "language/TrackedBlocks.h"

#include <cstdlib>

namespace trevok {

namespace {
// The four type tag words that compiled type and array descriptors point
// to. They live in the guest arena for the whole process.
uint32_t* typeTagWords() {
    // The initialiser runs on the first call only; later calls return the same block, so addresses
    // that are already registered stay valid.
    static uint32_t* words = [] {
        auto* w = static_cast<uint32_t*>(GuestArena::instance().allocate(4 * sizeof(uint32_t)));
        // Without these words no descriptor could name a type, so there is nothing to fall back
        // to.
        if (!w) std::abort();
        // Word i holds i + 1, so the tags are 1, 2, 3 and 4; tag 3, for instance, is the one
        // releaseElement treats as a string.
        for (uint32_t i = 0; i < 4; ++i) w[i] = i + 1;
        return w;
    }();
    return words;
}

// Makes a symbol that stands for data: it has no function and carries the address of the word, not
// its value, so the word must outlive the symbol's users.
Handler dataSymbol(const uint32_t* word) { return Handler{nullptr, 0, ResultKind::None, word}; }
}  // namespace

void basic_register(RegisterSymbolFn reg) {
    uint32_t* tags = typeTagWords();
    // The order of these four fixes the tags: _trIntType is 1, _trFltType 2, _trStrType 3 and
    // _trCStrType 4. Swapping two would give descriptors the wrong type.
    reg("_trIntType", dataSymbol(&tags[0]));
    reg("_trFltType", dataSymbol(&tags[1]));
    reg("_trStrType", dataSymbol(&tags[2]));
    reg("_trCStrType", dataSymbol(&tags[3]));

    reg("_trStrLoad", handler<&cmd::trStrLoad>());
    reg("_trStrRelease", handler<&cmd::trStrRelease>());
    reg("_trStrStore", handler<&cmd::trStrStore>());
    reg("_trStrCompare", handler<&cmd::trStrCompare>());
    reg("_trStrConcat", handler<&cmd::trStrConcat>());
    reg("_trStrToInt", handler<&cmd::trStrToInt>());
    reg("_trStrToFloat", handler<&cmd::trStrToFloat>());
    reg("_trStrFromInt", handler<&cmd::trStrFromInt>());
    reg("_trStrFromFloat", handler<&cmd::trStrFromFloat>());
    reg("_trStrConst", handler<&cmd::trStrConst>());

    reg("_trDimArray", handler<&cmd::trDimArray>());
    reg("_trUndimArray", handler<&cmd::trUndimArray>());
    reg("_trArrayBoundsEx", handler<&cmd::trArrayBoundsEx>());
    reg("_trVecAlloc", handler<&cmd::trVecAlloc>());
    reg("_trVecFree", handler<&cmd::trVecFree>());
    reg("_trVecBoundsEx", handler<&cmd::trVecBoundsEx>());

    reg("_trObjNew", handler<&cmd::trObjNew>());
    reg("_trObjDelete", handler<&cmd::trObjDelete>());
    reg("_trObjDeleteEach", handler<&cmd::trObjDeleteEach>());
    reg("_trObjRelease", handler<&cmd::trObjRelease>());
    reg("_trObjStore", handler<&cmd::trObjStore>());
    reg("_trObjCompare", handler<&cmd::trObjCompare>());
    reg("_trObjNext", handler<&cmd::trObjNext>());
    reg("_trObjPrev", handler<&cmd::trObjPrev>());
    reg("_trObjFirst", handler<&cmd::trObjFirst>());
    reg("_trObjLast", handler<&cmd::trObjLast>());
    reg("_trObjInsBefore", handler<&cmd::trObjInsBefore>());
    reg("_trObjInsAfter", handler<&cmd::trObjInsAfter>());
    reg("_trObjEachFirst", handler<&cmd::trObjEachFirst>());
    reg("_trObjEachNext", handler<&cmd::trObjEachNext>());
    reg("_trObjToStr", handler<&cmd::trObjToStr>());
    reg("_trObjToHandle", handler<&cmd::trObjToHandle>());
    reg("_trObjFromHandle", handler<&cmd::trObjFromHandle>());
    reg("_trNullObjEx", handler<&cmd::trNullObjEx>());

    reg("_trRestore", handler<&cmd::trRestore>());
    reg("_trReadInt", handler<&cmd::trReadInt>());
    reg("_trReadFloat", handler<&cmd::trReadFloat>());
    reg("_trReadStr", handler<&cmd::trReadStr>());

    reg("_trAbs", handler<&cmd::trAbs>());
    reg("_trSgn", handler<&cmd::trSgn>());
    reg("_trMod", handler<&cmd::trMod>());
    reg("_trFAbs", handler<&cmd::trFAbs>());
    reg("_trFSgn", handler<&cmd::trFSgn>());
    reg("_trFMod", handler<&cmd::trFMod>());
    reg("_trFPow", handler<&cmd::trFPow>());

    reg("RuntimeStats", handler<&cmd::RuntimeStats>());
}

// Starts from nothing. Descriptors of an earlier run are not touched: their
// module may be gone by now.
bool basic_create() {
    stringsDestroyAll();
    trackedBlocksFreeAll();
    stringsReset();
    // The object maps still name records in the blocks just freed; clearing them makes an old
    // object value fail its lookup. Unlike objectsClose, this writes to no type descriptor.
    objectsReset();
    arraysReset();
    return true;
}

// Ends whatever the run left behind: strings, objects, arrays and every
// tracked block holding them.
bool basic_close() {
    stringsDestroyAll();
    // Points the list heads of each type in use back at themselves, so a later trObjNew on the
    // same descriptor finds an empty free list and carves new records instead of following links
    // into freed blocks. This writes to module data, which must still be there.
    objectsClose();
    arraysClose();
    // Comes last, once the list heads and array descriptors no longer point into these blocks.
    trackedBlocksFreeAll();
    return true;
}

CommandModule basicModule() {
    return plainModule("basic", basic_register, basic_create, basic_close);
}

}  // namespace trevok
