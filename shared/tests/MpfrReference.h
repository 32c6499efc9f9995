#pragma once

// MPFR as the reference of the correctly rounded functions: each result rounded to nearest at 53
// bits in the double's exponent range, subnormals included (mpfr_subnormalize).

#include <mpfr.h>

#include <cstdint>
#include <cstring>

namespace Quill::Reference
{

// An MPFR number that frees itself.
class Mpfr
{
public:
    explicit Mpfr (mpfr_prec_t precision) { mpfr_init2 (value, precision); }
    ~Mpfr() { mpfr_clear (value); }
    Mpfr (const Mpfr&) = delete;
    Mpfr& operator= (const Mpfr&) = delete;

    mpfr_ptr get() noexcept { return value; }

private:
    mpfr_t value;
};

// MPFR's exponents count from [1/2, 1): the smallest subnormal 2^-1074 has exponent -1073 and
// values below 2^1024 have at most 1024.
constexpr mpfr_exp_t doubleMinExponent = -1073;
constexpr mpfr_exp_t doubleMaxExponent = 1024;

// Sets MPFR's exponent range to the double's for as long as it lives.
class DoubleExponentRange
{
public:
    DoubleExponentRange() : oldMin (mpfr_get_emin()), oldMax (mpfr_get_emax())
    {
        mpfr_set_emin (doubleMinExponent);
        mpfr_set_emax (doubleMaxExponent);
    }
    ~DoubleExponentRange()
    {
        mpfr_set_emin (oldMin);
        mpfr_set_emax (oldMax);
    }
    DoubleExponentRange (const DoubleExponentRange&) = delete;
    DoubleExponentRange& operator= (const DoubleExponentRange&) = delete;

private:
    mpfr_exp_t oldMin, oldMax;
};

using UnaryFunction = int (*) (mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

inline double correctlyRounded (UnaryFunction function, double x)
{
    const DoubleExponentRange range;
    Mpfr in (53), out (53);
    mpfr_set_d (in.get(), x, MPFR_RNDN);
    const int inexact = function (out.get(), in.get(), MPFR_RNDN);
    mpfr_subnormalize (out.get(), inexact, MPFR_RNDN);
    return mpfr_get_d (out.get(), MPFR_RNDN);
}

inline double correctlyRoundedPow (double x, double y)
{
    const DoubleExponentRange range;
    Mpfr base (53), exponent (53), out (53);
    mpfr_set_d (base.get(), x, MPFR_RNDN);
    mpfr_set_d (exponent.get(), y, MPFR_RNDN);
    const int inexact = mpfr_pow (out.get(), base.get(), exponent.get(), MPFR_RNDN);
    mpfr_subnormalize (out.get(), inexact, MPFR_RNDN);
    return mpfr_get_d (out.get(), MPFR_RNDN);
}

inline std::uint64_t bitsOf (double x)
{
    std::uint64_t bits = 0;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

// Equal bits, or both NaN (a NaN's sign and payload are not part of the contract).
inline bool sameResult (double a, double b)
{
    return bitsOf (a) == bitsOf (b) || (a != a && b != b);
}

} // namespace Quill::Reference
