/* Float arguments and results through Sin and Rnd, kept in globals. */
#include "trevok/module.h"

const float angles[4] = {30.0f, 45.0f, -90.0f, 0.1f};
float sines[4];
float randoms[3];

TREVOK_MAIN {
    for (int i = 0; i < 4; ++i) sines[i] = Sin(angles[i]);
    SeedRnd(7);
    for (int i = 0; i < 3; ++i) randoms[i] = Rnd(-2.5f, 10.0f);
}
