/* Numbers and strings formatted and converted by the runtime. */
#include "trevok/module.h"

/* Every log line pairs a label with a value that has been through the runtime's conversions, so
   the log alone shows the results. The last one logs a comparison as 1 or 0, because only the sign
   of _trStrCompare is used. */
static trString* joined(const char* label, trString* value) {
    return _trStrConcat(TREVOK_STR(label), value);
}

trString* kept;

TREVOK_MAIN {
    DebugLog(joined("int ", _trStrFromInt(-42)));
    DebugLog(joined("float ", _trStrFromFloat(1.5f)));
    DebugLog(joined("negative ", _trStrFromFloat(-2.0f)));
    DebugLog(joined("large ", _trStrFromFloat(1e7f)));
    DebugLog(joined("parsed ", _trStrFromInt(_trStrToInt(TREVOK_STR(" -42xyz")) * 2)));
    DebugLog(joined("parsed ", _trStrFromFloat(_trStrToFloat(TREVOK_STR(" 1.5e2")))));
    _trStrStore(&kept, TREVOK_STR("kept"));
    DebugLog(joined("variable ", _trStrLoad(&kept)));
    DebugLog(joined("compare ", _trStrFromInt(_trStrCompare(TREVOK_STR("abc"), TREVOK_STR("abd")) < 0)));
}
