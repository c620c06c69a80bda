/* A global string array dimensioned, used and undimensioned, and a
   fixed-size array inside an object. */
#include "trevok/module.h"

TREVOK_ARRAY(_agrid, TREVOK_ARRAY_STRINGS, 2);
TREVOK_VECTOR_TYPE(_vtriple, 3, &_trIntType);
TREVOK_TYPE(_tholder, &_vtriple);

static trString* number(int value) { return _trStrFromInt(value); }

/* Sizes are set before the array is dimensioned. The first index varies fastest, so cell (3, 2) is
   3 plus two strides of sizes[0], read back after dimensioning. The last line logs 7 only if a new
   object's array starts zeroed. */
TREVOK_MAIN {
    _agrid.sizes[0] = 9;
    _agrid.sizes[1] = 4;
    _trDimArray(&_agrid);
    DebugLog(number(_agrid.sizes[1]));
    trString** cells = _agrid.storage;
    _trStrStore(&cells[3 + 2 * _agrid.sizes[0]], TREVOK_STR("cell"));
    DebugLog(_trStrLoad(&cells[3 + 2 * _agrid.sizes[0]]));
    _trUndimArray(&_agrid);
    DebugLog(number(_agrid.storage == 0));

    void* holder = _trObjNew(&_tholder);
    int* triple = TREVOK_OBJ_FIELD(holder, 0);
    triple[2] = 7;
    DebugLog(number(triple[0] + triple[2]));
    _trObjDelete(holder);
}
