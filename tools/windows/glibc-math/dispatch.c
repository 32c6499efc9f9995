/* Which build of each function runs: the choice the x86-64 C library makes by ifunc, so that a
   processor gets the same results here as from its Linux libm. The AVX builds the C library
   also has are its baseline code in another encoding: the same results, so not built here. */
#include "quill_glibc_math.h"

#include <math_private.h>

enum level { unknown, baseline, withFma, withFma4 };
static enum level chosen = unknown;

/* The same answer on every call: a race only computes it twice. */
static enum level level (void)
{
  if (chosen == unknown)
    {
      __builtin_cpu_init ();
      if (__builtin_cpu_supports ("fma") && __builtin_cpu_supports ("avx2"))
        chosen = withFma;
      else if (__builtin_cpu_supports ("fma4"))
        chosen = withFma4;
      else
        chosen = baseline;
    }
  return chosen;
}

#define BUILDS(name) double name##_sse2 (double); double name##_fma (double); double name##_fma4 (double);
BUILDS (__ieee754_exp)
BUILDS (__ieee754_log)
BUILDS (__sin)
BUILDS (__cos)
BUILDS (__ieee754_acos)
double __ieee754_pow_sse2 (double, double);
double __ieee754_pow_fma (double, double);
double __ieee754_pow_fma4 (double, double);
double __expm1_sse2 (double);
double __expm1_fma (double);
double __log1p_sse2 (double);
double __log1p_fma (double);

#define CHOOSE(name, ...)                                                                     \
  switch (level ())                                                                           \
    {                                                                                         \
    case withFma: return name##_fma (__VA_ARGS__);                                            \
    case withFma4: return name##_fma4 (__VA_ARGS__);                                          \
    default: return name##_sse2 (__VA_ARGS__);                                                \
    }
/* expm1 and log1p have an FMA build only. */
#define CHOOSE_FMA(name, x) return level () == withFma ? name##_fma (x) : name##_sse2 (x);

double __ieee754_exp (double x) { CHOOSE (__ieee754_exp, x) }
double __ieee754_log (double x) { CHOOSE (__ieee754_log, x) }
double __expm1 (double x) { CHOOSE_FMA (__expm1, x) }
double __log1p (double x) { CHOOSE_FMA (__log1p, x) }

double quill_glibc_exp (double x) { return __ieee754_exp (x); }
double quill_glibc_log (double x) { return __ieee754_log (x); }
double quill_glibc_pow (double x, double y) { CHOOSE (__ieee754_pow, x, y) }
double quill_glibc_sin (double x) { CHOOSE (__sin, x) }
double quill_glibc_cos (double x) { CHOOSE (__cos, x) }
double quill_glibc_acos (double x) { CHOOSE (__ieee754_acos, x) }
double quill_glibc_cosh (double x) { return __ieee754_cosh (x); }
double quill_glibc_acosh (double x) { return __ieee754_acosh (x); }
