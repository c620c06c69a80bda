/* A program over the language runtime: data statements, strings in
   variables, number texts, float results, objects, arrays and the string
   and math commands. Each result goes to the debugger's log. */
#include "trevok/module.h"

/* The order fixes the field indexes used below: 0 is the int, 1 the string, 2 the float. */
TREVOK_TYPE(point_t, &_trIntType, &_trStrType, &_trFltType);
/* Read as ints, the items give 5, 2 (the fraction is cut) and 12, hence 19. An item spans two
   array elements, so __DATA + 2 restarts at 2.75. */
TREVOK_DATA(__DATA){TREVOK_INT(5), TREVOK_FLOAT(2.75f), TREVOK_TEXT("12"), TREVOK_END};
/* A one-dimensional string array, laid out by hand. */
struct {
    void* storage;
    int kind;
    int dimensions;
    /* Set to the highest index before _trDimArray, which turns it into the element count: 4
       becomes 5, so index 4 is valid. */
    int sizes[1];
} names = {0, TREVOK_ARRAY_STRINGS, 1, {0}};

trString* greeting;
/* Still refers to the last point after _trObjDeleteEach, yet then compares equal to 0. */
void* held;
void* loop;

static void say(const char* label, trString* value) {
    /* The value is used up by the concatenation, so callers must not touch it afterwards. */
    DebugLog(_trStrConcat(_trStrConst((void*)label), value));
}

TREVOK_MAIN {
    _trRestore(__DATA);
    int sum = _trReadInt();
    sum += _trReadInt();
    sum += _trReadInt();
    say("sum ", _trStrFromInt(sum));
    _trRestore(__DATA + 2);
    say("float ", _trStrFromFloat(_trReadFloat() * 2.0f));
    say("text ", _trReadStr());

    say("rnd ", _trStrFromFloat(Rnd(0.0f, 1.0f)));
    say("sin ", _trStrFromFloat(Sin(90.0f)));
    say("negative ", _trStrFromFloat(_trStrToFloat(_trStrConst(" -2.5e1x"))));

    _trStrStore(&greeting, _trStrConst("hello"));
    say("upper ", Upper(_trStrLoad(&greeting)));
    say("compare ", _trStrFromInt(_trStrCompare(_trStrLoad(&greeting), _trStrConst("help"))));
    say("mid ", Mid(_trStrLoad(&greeting), 2, 3));

    for (int i = 1; i <= 3; ++i) {
        void* p = _trObjNew(&point_t);
        TREVOK_INT_FIELD(p, 0) = i;
        TREVOK_STR_FIELD(p, 1) = _trStrFromInt(i * 11);
        TREVOK_FLOAT_FIELD(p, 2) = i * 0.5f;
    }
    for (int more = _trObjEachFirst(&loop, &point_t); more; more = _trObjEachNext(&loop)) {
        /* Deletes the object the loop stands on; the walk must still move on from it. Points 1 and
           3 remain. */
        if (TREVOK_INT_FIELD(loop, 0) == 2) _trObjDelete(loop);
    }
    _trObjStore(&held, _trObjLast(&point_t));
    say("last ", _trObjToStr(held));
    say("first ", _trObjToStr(_trObjFirst(&point_t)));
    _trObjDeleteEach(&point_t);
    say("held ", _trStrFromInt(_trObjCompare(held, 0)));
    _trObjStore(&held, 0);

    names.sizes[0] = 4;
    _trDimArray(&names);
    ((trString**)names.storage)[4] = _trStrConst("x");
    say("elements ", _trStrFromInt(names.sizes[0]));
    _trUndimArray(&names);

    _trStrStore(&greeting, 0);
}
