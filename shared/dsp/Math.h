#pragma once

// exp, log, pow, sin, cos, acos, cosh and acosh with glibc's bits on every platform. The engine
// designs its filters and windows and sets its time constants with them, so its output is the
// same everywhere only if these are: on Linux they are the C library itself; on Windows, whose C
// runtimes round otherwise in the last bits, glibc's own routines built from Debian's source
// (tools/windows/glibc-math), chosen by processor as glibc chooses.

#if defined(_WIN32)
#include <quill_glibc_math.h>
#endif

#include <cmath>

namespace Quill::DSP::Math
{
#if defined(_WIN32)
// A constant argument is folded by the compiler, as it folds the C library's call on Linux.
inline double exp (double x) noexcept { return __builtin_constant_p (x) ? std::exp (x) : quill_glibc_exp (x); }
inline double log (double x) noexcept { return __builtin_constant_p (x) ? std::log (x) : quill_glibc_log (x); }
inline double sin (double x) noexcept { return __builtin_constant_p (x) ? std::sin (x) : quill_glibc_sin (x); }
inline double cos (double x) noexcept { return __builtin_constant_p (x) ? std::cos (x) : quill_glibc_cos (x); }
inline double acos (double x) noexcept { return __builtin_constant_p (x) ? std::acos (x) : quill_glibc_acos (x); }
inline double cosh (double x) noexcept { return __builtin_constant_p (x) ? std::cosh (x) : quill_glibc_cosh (x); }
inline double acosh (double x) noexcept { return __builtin_constant_p (x) ? std::acosh (x) : quill_glibc_acosh (x); }
inline double pow (double x, double y) noexcept
{
    return __builtin_constant_p (x) && __builtin_constant_p (y) ? std::pow (x, y) : quill_glibc_pow (x, y);
}
#else
// glibc itself.
inline double exp (double x) noexcept { return std::exp (x); }
inline double log (double x) noexcept { return std::log (x); }
inline double sin (double x) noexcept { return std::sin (x); }
inline double cos (double x) noexcept { return std::cos (x); }
inline double acos (double x) noexcept { return std::acos (x); }
inline double cosh (double x) noexcept { return std::cosh (x); }
inline double acosh (double x) noexcept { return std::acosh (x); }
inline double pow (double x, double y) noexcept { return std::pow (x, y); }
#endif
} // namespace Quill::DSP::Math
