/* Raises underflow for a tiny result; the result itself is untouched. */
#pragma once
#include <float.h>
#include <math-barriers.h>
#include <math.h>
#define math_check_force_underflow(x)           \
    do                                          \
    {                                           \
        __typeof (x) __ax = fabs (x);           \
        if (__ax < DBL_MIN)                     \
        {                                       \
            __typeof (x) __force = __ax * __ax; \
            math_force_eval (__force);          \
        }                                       \
    } while (0)
