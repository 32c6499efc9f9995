/* The GNU C Library's double-precision exp, log, pow, sin, cos, acos, cosh and acosh (Debian's
   glibc source), built for a platform whose own C library gives other bits. LGPL-2.1-or-later. */
#pragma once

#ifdef __cplusplus
extern "C"
{
#endif

double quill_glibc_exp (double);
double quill_glibc_log (double);
double quill_glibc_pow (double, double);
double quill_glibc_sin (double);
double quill_glibc_cos (double);
double quill_glibc_acos (double);
double quill_glibc_cosh (double);
double quill_glibc_acosh (double);

#ifdef __cplusplus
}
#endif
