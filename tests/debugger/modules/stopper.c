/* A program without debugger hooks that stops once: it writes a line to the
   file named on its command line, logs "before", stops, then logs "after"
   and writes a second line. Its globals give the debugger something to print. */
#include "trevok/module.h"

TREVOK_VECTOR_TYPE(_vpath, 3, &_trIntType);
TREVOK_TYPE(_tenemy, &_trIntType, &_trStrType, &_trFltType, &_vpath);
TREVOK_ARRAY(_ascores, TREVOK_ARRAY_VALUES, 1);
TREVOK_ARRAY(_anames, TREVOK_ARRAY_STRINGS, 1);

int count = 42;
float speed = 1.5f;
trString* label;
void* boss;

TREVOK_MAIN {
    int file = WriteFile(CommandLine());
    WriteLine(file, TREVOK_STR("written before the stop"));
    _trStrStore(&label, TREVOK_STR("Pelkin"));
    _ascores.sizes[0] = 4;
    _trDimArray(&_ascores);
    ((int*)_ascores.storage)[2] = 7;
    _anames.sizes[0] = 3;
    _trDimArray(&_anames);
    _trStrStore(&((trString**)_anames.storage)[1], TREVOK_STR("Varlo"));
    for (int i = 1; i <= 2; ++i) {
        void* enemy = _trObjNew(&_tenemy);
        TREVOK_INT_FIELD(enemy, 0) = 10 * i;
        _trStrStore(&TREVOK_STR_FIELD(enemy, 1), TREVOK_STR("crab"));
        TREVOK_FLOAT_FIELD(enemy, 2) = 0.25f * i;
        ((int*)TREVOK_OBJ_FIELD(enemy, 3))[1] = i;
        _trObjStore(&boss, enemy);
    }
    DebugLog(TREVOK_STR("before"));
    Stop();
    DebugLog(TREVOK_STR("after"));
    WriteLine(file, TREVOK_STR("written after the stop"));
    CloseFile(file);
}
