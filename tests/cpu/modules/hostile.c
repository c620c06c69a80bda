/* A program that attacks the runtime through everything it can reach.
   Command line: "<case> <file>". It first writes kLines lines to the file
   and leaves it open, then does the one hostile thing its case names: a
   forged, stale or twice-released value passed to a support routine, or a
   runtime record overwritten before the runtime reads it. The run must end
   with a runtime error, the host unharmed and the file complete. */
#include "trevok/module.h"

enum { kLines = 2000 };

/* The end of the guest arena (it starts at 0x10000000 and spans 1 GiB) and
   an address no guest memory covers. */
#define ARENA_END ((char*)0x50000000)
#define OUTSIDE ((void*)0x60000000)
#define FORGED ((trString*)0x12345678)

TREVOK_TYPE(_tthing, &_trIntType, &_trStrType, &_trFltType);
TREVOK_TYPE(_tother, &_trIntType);
TREVOK_TYPE(_thuge, &_trIntType);
TREVOK_TYPE(_tlink, &_tthing);
TREVOK_ARRAY(_astrings, TREVOK_ARRAY_STRINGS, 1);
TREVOK_ARRAY(_avast, TREVOK_ARRAY_VALUES, 2);
TREVOK_VECTOR_TYPE(_vints, 4, &_trIntType);
TREVOK_DATA(__DATA){TREVOK_TEXT("12"), TREVOK_END};

int zeros[64];
void* variable;
void* other;

static void writeLines(trString* path) {
    int file = WriteFile(path);
    for (int i = 0; i < kLines; ++i)
        WriteLine(file, _trStrConcat(TREVOK_STR("line of text number "), _trStrFromInt(i)));
}

static void attack(int which) {
    trString* s = TREVOK_STR("text");
    trObjectHeader* o = _trObjNew(&_tthing);
    switch (which) {
        case 1: Upper(FORGED); break;                         /* forged string value */
        case 2: _trStrRelease(s); _trStrRelease(s); break;    /* released twice */
        case 3: _trStrRelease(s); Upper(s); break;            /* used after release */
        case 4: variable = FORGED; _trStrLoad(&variable); break;
        case 5: variable = FORGED; _trStrStore(&variable, s); break;
        case 6: _trStrStore(OUTSIDE, s); break;               /* variable outside guest memory */
        case 7: _trStrStore(ARENA_END - 2, s); break;         /* variable crossing the arena's end */
        case 8: _trStrConst(OUTSIDE); break;
        case 9: _trStrStore((void*)&DebugLog, s); break;      /* the runtime's own stub page */
        case 10: _trObjDelete(zeros); break;                  /* forged object */
        case 11: _trObjDelete(s); break;                      /* a string passed as an object */
        case 12: o->next = (trObjectHeader*)zeros; _trObjNext(o); break;
        case 13: o->previous = OUTSIDE; _trObjDelete(o); break;
        case 14: o->fields = 0; o->next = o; o->previous = o; _trObjFirst(&_tthing); break;
        case 15: _tthing.live.next = (trObjectHeader*)zeros; _trObjLast(&_tthing); _trObjFirst(&_tthing); break;
        case 16: TREVOK_STR_FIELD(o, 1) = FORGED; _trObjToStr(o); break;
        case 17: { void* p = _trObjNew(&_tlink); TREVOK_OBJ_FIELD(p, 0) = zeros; _trObjDelete(p); break; }
        case 18: variable = zeros; _trObjStore(&variable, 0); break;
        case 19: _trObjInsBefore(o, _trObjNew(&_tother)); break;
        case 20: _thuge.fieldCount = 0x7fffffff; _trObjNew(&_thuge); break;
        case 21: _avast.sizes[0] = 0x7fffffff; _avast.sizes[1] = 0x7fffffff; _trDimArray(&_avast); break;
        case 22: _avast.dimensions = 0x3fffffff; _trDimArray(&_avast); break;
        case 23: _avast.dimensions = 0; _trDimArray(&_avast); break;
        case 24: _trDimArray(&_avast); _avast.storage = zeros; _trUndimArray(&_avast); break;
        case 25: _trDimArray(&_astrings); ((trString**)_astrings.storage)[0] = FORGED; _trUndimArray(&_astrings); break;
        case 26: { void* v = _trVecAlloc(&_vints); _trVecFree(v, &_vints); _trVecFree(v, &_vints); break; }
        case 27: __DATA[1].text = OUTSIDE; _trRestore(__DATA); _trReadStr(); break;
        case 28: *(int*)(ARENA_END - 4) = 1; _trRestore(ARENA_END - 4); _trReadInt(); break;
        case 29: _trDimArray(ARENA_END - 8); break;            /* descriptor crossing the arena's end */
    }
}

TREVOK_MAIN {
    trString* line = CommandLine();
    int which = _trStrToInt(_trStrLoad(&line));
    writeLines(Mid(line, Instr(_trStrLoad(&line), TREVOK_STR(" "), 1) + 1, -1));
    attack(which);
    RuntimeError(TREVOK_STR("the runtime accepted it"));
}
