/* log1p, baseline x86-64 */
#define __log1p __log1p_sse2
#include <sysdeps/ieee754/dbl-64/s_log1p.c>
