/* Divides by zero in module code. */
#include "trevok/module.h"

volatile int zero;
int result;

TREVOK_MAIN { result = 7 / zero; }
