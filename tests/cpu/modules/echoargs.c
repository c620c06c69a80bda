/* Shows its command line as the text of a runtime error. */
#include "trevok/module.h"

TREVOK_MAIN { RuntimeError(_trStrConcat(TREVOK_STR("args:"), CommandLine())); }
