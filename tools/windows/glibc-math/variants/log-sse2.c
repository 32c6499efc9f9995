/* log, baseline x86-64 */
#define __log __ieee754_log_sse2
#include <sysdeps/ieee754/dbl-64/e_log.c>
