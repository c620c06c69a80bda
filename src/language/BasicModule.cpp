// The language support module: type tags, strings, arrays, objects, data
// statements, the numeric helpers and RuntimeStats.
#include "language/BasicModule.h"

#include "cpu/GuestArena.h"
#include "language/String.h"
#include "language/StringSupport.h"
#include "language/TrackedBlocks.h"

#include <cstdlib>

namespace trevok {

namespace {
// The four type tag words that compiled type and array descriptors point
// to. They live in the guest arena for the whole process.
uint32_t* typeTagWords() {
    static uint32_t* words = [] {
        auto* w = static_cast<uint32_t*>(GuestArena::instance().allocate(4 * sizeof(uint32_t)));
        if (!w) std::abort();
        for (uint32_t i = 0; i < 4; ++i) w[i] = i + 1;
        return w;
    }();
    return words;
}

Handler dataSymbol(const uint32_t* word) { return Handler{nullptr, 0, ResultKind::None, word}; }
}  // namespace

void basic_register(RegisterSymbolFn reg) {
    uint32_t* tags = typeTagWords();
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
}

bool basic_create() {
    stringsDestroyAll();
    trackedBlocksFreeAll();
    stringsReset();
    return true;
}

bool basic_close() {
    stringsDestroyAll();
    trackedBlocksFreeAll();
    return true;
}

}  // namespace trevok
