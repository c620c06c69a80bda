/* Text and fonts: a system font by name at two sizes, bold, centred text
   measured with StringWidth and FontHeight. Escape ends it. */
#include "trevok/module.h"

static trString* greeting; /* a string variable: it holds its value */

TREVOK_MAIN {
    Graphics(320, 240, 0, 2);
    SetBuffer(BackBuffer());
    int title = LoadFont(TREVOK_STR("arial"), 28, 1, 0, 0);
    int body = LoadFont(TREVOK_STR("courier"), 14, 0, 0, 0);
    _trStrStore(&greeting, TREVOK_STR("Hello, Trevok"));
    int frame = 0;
    while (!KeyHit(TREVOK_KEY_ESCAPE)) {
        Cls();
        SetFont(title);
        Color(255, 220, 80);
        Text(160, 60, _trStrLoad(&greeting), 1, 1); /* centred on (160, 60) */
        int width = StringWidth(_trStrLoad(&greeting));
        SetFont(body);
        Color(200, 200, 200);
        Text(10, 120, _trStrConcat(TREVOK_STR("that line is "), _trStrFromInt(width)), 0, 0);
        Text(10, 120 + FontHeight(), _trStrConcat(TREVOK_STR("frame "), _trStrFromInt(frame++)), 0, 0);
        Flip(1);
    }
    _trStrStore(&greeting, 0); /* releases it */
    FreeFont(title);
    FreeFont(body);
}
