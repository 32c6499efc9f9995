/* sin and cos, baseline x86-64 */
#define __cos __cos_sse2
#define __sin __sin_sse2
#include <sysdeps/ieee754/dbl-64/s_sin.c>
