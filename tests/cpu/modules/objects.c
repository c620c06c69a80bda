/* A user type, a loop over its objects that deletes one of them, and the
   text form of a fresh object. */
#include "trevok/module.h"

TREVOK_TYPE(_tthing, &_trIntType, &_trStrType, &_trFltType);

static trString* joined(const char* label, int value) {
    return _trStrConcat(TREVOK_STR(label), _trStrFromInt(value));
}

void* each;

TREVOK_MAIN {
    for (int i = 1; i <= 3; ++i) TREVOK_INT_FIELD(_trObjNew(&_tthing), 0) = i;
    int sum = 0;
    for (int more = _trObjEachFirst(&each, &_tthing); more; more = _trObjEachNext(&each)) {
        sum += TREVOK_INT_FIELD(each, 0);
        if (TREVOK_INT_FIELD(each, 0) == 2) _trObjDelete(each);
    }
    DebugLog(joined("sum ", sum));
    int count = 0;
    for (int more = _trObjEachFirst(&each, &_tthing); more; more = _trObjEachNext(&each)) ++count;
    DebugLog(joined("left ", count));
    DebugLog(_trObjToStr(_trObjNew(&_tthing)));
}
