#pragma once

// The two paths behind CorrectMath, open to the tests.
//
// The fast path evaluates in double-double arithmetic (a value is the unevaluated sum hi + lo of
// two doubles, about 106 bits) and bounds its own error. When the exact value's whole interval
// rounds to one double, that double is the correctly rounded result; otherwise (about once in
// 2^35 random arguments or rarer) the precise path decides, in multiple precision that grows
// until the rounding is certain (Ziv's strategy).

#include <cstdint>
#include <cstring>

namespace Quill::DSP::CorrectMathDetail
{

inline std::uint64_t bitsOf (double x) noexcept
{
    std::uint64_t bits = 0;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

inline double fromBits (std::uint64_t bits) noexcept
{
    double x = 0.0;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

struct DoubleDouble
{
    double hi;
    double lo;
};

// The exact result lies within `bound` of (value.hi + value.lo) · 2^exponent, and the double
// nearest (value.hi + value.lo) · 2^exponent is normal or infinite. When `valid` is false the
// fast path has nothing to offer (the result would be subnormal, or the argument is out of its
// range) and the precise path answers.
struct Estimate
{
    DoubleDouble value;
    double bound;
    int exponent;
    bool valid;
};

// Each takes an argument inside the function's domain that is not a special case of the public
// function (NaN, an infinity, a zero, an exact result such as log (1)).
Estimate estimateExp (double x) noexcept;
Estimate estimateLog (double x) noexcept;
Estimate estimatePow (double x, double y) noexcept; // x > 0
Estimate estimateSin (double x) noexcept;
Estimate estimateCos (double x) noexcept;
Estimate estimateCosh (double x) noexcept;
Estimate estimateAcos (double x) noexcept;  // -1 < x < 1
Estimate estimateAcosh (double x) noexcept; // x > 1

// The correctly rounded double for an estimate whose interval holds a single rounding; false
// when the interval straddles a rounding boundary.
bool roundEstimate (const Estimate& estimate, double& result) noexcept;

// The precise path: correctly rounded for every argument of the same domains.
double preciseExp (double x) noexcept;
double preciseLog (double x) noexcept;
double precisePow (double x, double y) noexcept; // x > 0
double preciseSin (double x) noexcept;
double preciseCos (double x) noexcept;
double preciseCosh (double x) noexcept;
double preciseAcos (double x) noexcept;
double preciseAcosh (double x) noexcept;

} // namespace Quill::DSP::CorrectMathDetail
