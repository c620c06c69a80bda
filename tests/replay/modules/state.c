/* Globals, an array and objects that change every frame, for reading them
   by name between frames. Frame i (1 from the first Flip) leaves score 10 i,
   the player's x 80 + i, grid(i mod 4, (i / 4) mod 3) = i; space adds 1000
   to the score; the second point is deleted after frame 20. */
#include "trevok/module.h"

TREVOK_TYPE(_tpoint_t, &_trIntType, &_trFltType, &_trStrType);
TREVOK_ARRAY(_agrid, TREVOK_ARRAY_VALUES, 2);
int _vscore = 0;
float _vspeed = 1.5f;
trString* _vlevel_name;
void* _vplayer;
void* _vother;

TREVOK_MAIN {
    _agrid.sizes[0] = 3; /* highest indexes: 4 columns, 3 rows */
    _agrid.sizes[1] = 2;
    _trDimArray(&_agrid);
    int* cells = _agrid.storage;
    _vlevel_name = _trStrConst("level one");
    _vplayer = _trObjNew(&_tpoint_t);
    TREVOK_INT_FIELD(_vplayer, 0) = 80;
    TREVOK_FLOAT_FIELD(_vplayer, 1) = 2.5f;
    TREVOK_STR_FIELD(_vplayer, 2) = _trStrConst("pelkin");
    _vother = _trObjNew(&_tpoint_t);
    TREVOK_INT_FIELD(_vother, 0) = 7;
    for (int i = 1; i <= 600; ++i) {
        _vscore += 10;
        TREVOK_INT_FIELD(_vplayer, 0) += 1;
        cells[i % 4 + ((i / 4) % 3) * _agrid.sizes[0]] = i;
        Flip(1);
        if (KeyHit(57)) _vscore += 1000;
        if (i == 20) {
            _trObjDelete(_vother);
            _vother = 0;
        }
    }
}
