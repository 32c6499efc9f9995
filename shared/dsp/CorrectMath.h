#pragma once

// Correctly rounded elementary functions: each returns the double nearest the exact value (ties
// to even), as IEEE 754 recommends, so the bits are the same on every platform and compiler
// whatever the C library. Special values, domain errors, overflow and underflow give what the
// C library gives (errno and the floating-point flags aside).
//
// The engine designs its filters, time constants and control laws with these, at preparation
// and when a control moves. A call takes some 100 to 200 ns, 15 to 50 times the C library's, and
// far more on the rare arguments whose rounding needs more than double-double precision (about
// one in 2^35): never per sample.
namespace Quill::DSP::CorrectMath
{

double exp (double x) noexcept;
double log (double x) noexcept;
double pow (double x, double y) noexcept;
double sin (double x) noexcept;
double cos (double x) noexcept;
double cosh (double x) noexcept;
double acos (double x) noexcept;
double acosh (double x) noexcept;

} // namespace Quill::DSP::CorrectMath
