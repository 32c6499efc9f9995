/* expm1, baseline x86-64 */
#define __expm1 __expm1_sse2
#include <sysdeps/ieee754/dbl-64/s_expm1.c>
