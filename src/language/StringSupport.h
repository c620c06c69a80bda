// The string support routines that compiled code calls on its own. A string
// variable is a 32-bit guest word holding a string value or 0 (empty).
#pragma once

#include "language/String.h"

#include <cstdint>

namespace trevok::cmd {

// The routines a program calls on nearly every string statement are inline
// (forced: their addresses are taken for the registry), so that an entry's
// call (Handler.h) runs them without a further call.
[[gnu::always_inline]] inline trString* trStrLoad(const uint32_t* variable) {
    return stringNew(stringView(stringFromValue(*variable)));
}

[[gnu::always_inline]] inline void trStrRelease(trString* s) { stringRelease(s); }

[[gnu::always_inline]] inline void trStrStore(uint32_t* variable, trString* s) {
    trString* old = stringFromValue(*variable);
    if (old != s) stringRelease(old);
    *variable = stringValue(s);
}

// The left string grows in place (its buffer kept from earlier use mostly
// has room); a null side is the empty string, so the other one is the result.
[[gnu::always_inline]] inline trString* trStrConcat(trString* a, trString* b) {
    if (!a) return b ? b : stringNew();
    if (!b) return a;
    if (b == a) {
        a->text.append(a->text.data(), a->text.size());
        return a;
    }
    a->text.append(b->text);
    stringRelease(b);
    return a;
}

int32_t trStrCompare(trString* a, trString* b);
int32_t trStrToInt(trString* s);
float trStrToFloat(trString* s);
trString* trStrFromInt(int32_t value);
trString* trStrFromFloat(float value);
trString* trStrConst(const char* text);

}  // namespace trevok::cmd
