/* Calls entries registered by the test with integer, float and pointer
   arguments and results, and records what came back in globals. */
#include "trevok/module.h"

float TestHalve(float x) __asm__("_ftesthalve");
int TestDigits(int a, int b, int c, int d, int e, int f) __asm__("_ftestdigits");
float TestScale(int a, float b) __asm__("_ftestscale");
void TestPointer(void* p) __asm__("_ftestpointer");
void TestFail(void) __asm__("_ftestfail");
int TestMode(void) __asm__("_ftestmode");

float halved;
float halvedTenTimes;
float scaled;
int digits;
int total;
unsigned short fpuControl;
double third;
int finished;

TREVOK_MAIN {
    halved = TestHalve(3.0f);
    float x = 1024.0f;
    for (int i = 0; i < 10; ++i) x = TestHalve(x);
    halvedTenTimes = x;
    digits = TestDigits(1, 2, 3, 4, 5, 6);
    scaled = TestScale(3, 0.1f);
    /* Values kept in callee-saved registers across many calls. */
    int sum = 0;
    for (int i = 0; i < 100; ++i) sum += TestDigits(i, 0, 0, 0, 0, 0) + i;
    total = sum;
    __asm__ volatile("fnstcw %0" : "=m"(fpuControl));
    /* In the x87 unit itself: modules do their own float work in SSE. */
    double one = 1.0, three = 3.0;
    __asm__ volatile("fldl %1\n\tfdivl %2\n\tfstpl %0" : "=m"(third) : "m"(one), "m"(three));
    int mode = TestMode();
    if (mode == 1) TestPointer((void*)5);
    if (mode == 2) TestFail();
    if (mode == 3) TestPointer((void*)&finished);
    finished = 1;
}
