// The fast path of CorrectMath and the public functions.
//
// Double-double arithmetic with the relative error bounds of Joldes, Muller and Popescu, "Tight
// and rigorous error bounds for basic building blocks of double-word arithmetic" (ACM TOMS 44,
// 2017), u = 2^-53: double + double-double 2u², double-double + double-double 3u², times a
// double 2u², times a double-double 7u², divided 15u². Every function reduces its argument
// exactly (or within a stated absolute error) to a small interval, looks up a table point and
// sums a Taylor series there: low-order terms in double-double, the rest in double, where their
// rounding is worth less than 2^-104 of the result. Each function's error is below 2^-100 of its
// result by the count beside it; the rounding test assumes 2^-92, so that a slip in any count
// still leaves a margin of 2^8. The tests measure the errors against MPFR.
//
// The build must not contract a * b + c into fused multiply-adds (-ffp-contract=off): the
// error-free transformations below depend on every product and sum being rounded on its own.

#include "CorrectMath.h"

#include "CorrectMathDetail.h"
#include "CorrectMathTables.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace Quill::DSP
{

namespace CorrectMathDetail
{

namespace
{
namespace Tables = CorrectMathTables;
using DD = DoubleDouble;

constexpr double assumedRelativeError = 0x1p-92;
constexpr double infinity = std::numeric_limits<double>::infinity();
// Exponents an estimate uses for results certainly beyond the double's range (see roundEstimate).
constexpr int farAbove = 2000;
constexpr int farBelow = -2000;

double magnitude (double x) noexcept
{
    return fromBits (bitsOf (x) & ~(std::uint64_t { 1 } << 63));
}

// 2^k for -1074 <= k <= 1023, subnormal powers included.
double powerOfTwo (int k) noexcept
{
    return k >= -1022 ? fromBits ((std::uint64_t) (k + 1023) << 52) : fromBits (std::uint64_t { 1 } << (k + 1074));
}

// The binary exponent of a positive normal double: 2^e <= x < 2^(e + 1).
int exponentOf (double x) noexcept
{
    return (int) (bitsOf (x) >> 52) - 1023;
}

// Rounds |t| < 2^51 to an integer: adding 1.5 · 2^52 leaves no fraction bits.
double roundToInteger (double t) noexcept
{
    constexpr double shifter = 0x1.8p52;
    return (t + shifter) - shifter;
}

// Error-free transformations: hi + lo is exactly the sum or product.
DD fastTwoSum (double a, double b) noexcept // |a| >= |b| or a = 0
{
    const double s = a + b;
    return { s, b - (s - a) };
}

DD twoSum (double a, double b) noexcept
{
    const double s = a + b;
    const double bb = s - a;
    return { s, (a - (s - bb)) + (b - bb) };
}

// Dekker's product, for |a|, |b| below 2^995 (the splitter must not overflow).
DD twoProduct (double a, double b) noexcept
{
    constexpr double splitter = 134217729.0; // 2^27 + 1
    const double ta = splitter * a, tb = splitter * b;
    const double aHi = ta - (ta - a), bHi = tb - (tb - b);
    const double aLo = a - aHi, bLo = b - bHi;
    const double p = a * b;
    return { p, ((aHi * bHi - p) + aHi * bLo + aLo * bHi) + aLo * bLo };
}

DD add (DD a, double b) noexcept
{
    const DD s = twoSum (a.hi, b);
    return fastTwoSum (s.hi, a.lo + s.lo);
}

DD add (DD a, DD b) noexcept
{
    const DD s = twoSum (a.hi, b.hi);
    const DD t = twoSum (a.lo, b.lo);
    const DD v = fastTwoSum (s.hi, s.lo + t.hi);
    return fastTwoSum (v.hi, t.lo + v.lo);
}

DD negated (DD a) noexcept
{
    return { -a.hi, -a.lo };
}

DD multiply (DD a, double b) noexcept
{
    const DD c = twoProduct (a.hi, b);
    const DD t = fastTwoSum (c.hi, a.lo * b);
    return fastTwoSum (t.hi, t.lo + c.lo);
}

DD multiply (DD a, DD b) noexcept
{
    const DD c = twoProduct (a.hi, b.hi);
    return fastTwoSum (c.hi, c.lo + (a.hi * b.lo + a.lo * b.hi));
}

DD divide (DD a, DD b) noexcept
{
    const double q = a.hi / b.hi;
    const DD p = multiply (b, q);
    const double rest = (a.hi - p.hi) + (a.lo - p.lo);
    return fastTwoSum (q, rest / b.hi);
}

// s + (a - s²) / 2s with s the rounded root of a.hi: a Newton step, relative error below 4u².
// IEEE's square root is correctly rounded, an operation as exact as a division (one instruction).
DD squareRoot (DD a) noexcept
{
    const double s = std::sqrt (a.hi);
    const DD square = twoProduct (s, s);
    const double rest = ((a.hi - square.hi) - square.lo) + a.lo;
    return fastTwoSum (s, rest / (2.0 * s));
}

double scaledBy (double v, int k) noexcept
{
    if (k > 1000)
        return v * powerOfTwo (1000) * powerOfTwo (k - 1000);
    if (k < -1000)
        return v * powerOfTwo (-1000) * powerOfTwo (k + 1000);
    return v * powerOfTwo (k);
}

Estimate relativeEstimate (DD value, int exponent, double relativeError = assumedRelativeError) noexcept
{
    return { value, magnitude (value.hi) * relativeError, exponent, true };
}

constexpr Estimate noEstimate { { 0.0, 0.0 }, 0.0, 0, false };

// ---- exp ------------------------------------------------------------------------------------

struct Scaled
{
    DD value; // in [0.99, 2)
    int exponent;
};

// e^z = 2^k · 2^(j/64) · e^r, z = (64k + j) ln 2/64 + r, |r| <= ln 2/128 + 2^-40, for |z| <= 746.
// The reduction is exact but for k · ln 2/64's last part (2^-114); the series 1 + r + ... + r^11/11!
// misses 2^-118; the double-double Horner steps err by 3u² (their later steps are damped by r),
// the table by u², the last product by 7u²: below 12u² in all.
Scaled expCore (DD z) noexcept
{
    constexpr double sixtyFourOverLn2 = 92.33248261689366; // 64/ln 2 rounded: any value near it only picks another nearby N
    const double n = roundToInteger (z.hi * sixtyFourOverLn2);
    DD r = twoSum (z.hi, -(n * Tables::ln2Over64Parts[0]));
    r = add (r, -(n * Tables::ln2Over64Parts[1]));
    r = add (r, z.lo);
    r = add (r, -(n * Tables::ln2Over64Parts[2]));

    const auto& f = Tables::inverseFactorial;
    const double x = r.hi;
    const double tail = f[6].hi + x * (f[7].hi + x * (f[8].hi + x * (f[9].hi + x * (f[10].hi + x * f[11].hi))));
    DD p = add (f[5], multiply (r, tail));
    p = add (f[4], multiply (p, r));
    p = add (f[3], multiply (p, r));
    p = add (multiply (p, r), 0.5);
    p = add (multiply (p, r), 1.0);
    p = add (multiply (p, r), 1.0);

    const int N = (int) n;
    const int j = N & 63;
    return { multiply (Tables::expTable[j], p), (N - j) / 64 };
}

// ---- log ------------------------------------------------------------------------------------

// e ln 2 + ln (1 + t), 1 + t in [0.70, 1.42]. With c = 128/i for the i nearest 128 (1 + t):
// ln (1 + t) = -ln c + ln (1 + z), z = c (1 + t) - 1, |z| <= 2^-7.4, exact but for c · t.lo
// (2^-106.7 absolute, only when t has a low part). The series of ln (1 + z) to z^16 misses
// 2^-118; its Horner steps err by 4u², the table by u²; the sums by 3u² each, of terms at most
// 2.5 times the result (for i != 128, |result| >= 2^-8.1; e != 0 makes it at least |e| ln 2/2).
// Below 30u², and 2^-98.6 with a low part.
DD logCore (DD t, int e) noexcept
{
    const int i = (int) roundToInteger ((1.0 + t.hi) * 128.0);
    const double c = 128.0 / (double) i;
    const DD ct = twoProduct (c, t.hi);
    DD z = twoSum (c - 1.0, ct.hi);
    z = add (z, ct.lo);
    z = add (z, c * t.lo);

    const auto& k = Tables::reciprocal;
    const double x = z.hi;
    const double tail = -k[8].hi + x * (k[9].hi + x * (-k[10].hi + x * (k[11].hi + x * (-k[12].hi + x * (k[13].hi + x * (-k[14].hi + x * (k[15].hi - x * k[16].hi)))))));
    DD q = add (k[7], multiply (z, tail));
    q = add (negated (k[6]), multiply (q, z));
    q = add (k[5], multiply (q, z));
    q = add (negated (k[4]), multiply (q, z));
    q = add (k[3], multiply (q, z));
    q = add (multiply (q, z), -0.5);
    DD result = add (Tables::logTable[i - Tables::logTableFirst], add (z, multiply (multiply (z, z), q)));

    if (e != 0)
    {
        const double de = (double) e;
        const DD eLn2 = add (twoSum (de * Tables::ln2Parts[0], de * Tables::ln2Parts[1]), de * Tables::ln2Parts[2]);
        result = add (eLn2, result);
    }
    return result;
}

// ln (w · 2^e0) for w > 0, w.hi normal: w = m · 2^e with m in [√½, √2], m - 1 exact.
DD logOf (DD w, int e0) noexcept
{
    constexpr double rootTwo = 1.4142135623730951;
    int e = exponentOf (w.hi);
    const double s = powerOfTwo (-e);
    DD m { w.hi * s, w.lo * s };
    if (m.hi > rootTwo)
    {
        m = { m.hi * 0.5, m.lo * 0.5 };
        ++e;
    }
    return logCore (twoSum (m.hi - 1.0, m.lo), e + e0);
}

// Subnormal x gain 54 bits first, so that x.hi is normal.
DD logOfDouble (double x) noexcept
{
    constexpr double twoTo54 = 0x1p54;
    return x < 0x1p-1022 ? logOf ({ x * twoTo54, 0.0 }, -54) : logOf ({ x, 0.0 }, 0);
}

// ---- sin and cos ----------------------------------------------------------------------------

// x = kπ/2 + r (Cody and Waite with π/2 in four parts, the first three of 32 bits, so k · part is
// exact for |k| < 2^21): r is exact to 2^-124 for |x| <= 10^6. Then |r| = j/64 + d, |d| <= 2^-7,
// sin |r| = sin (j/64) cos d + cos (j/64) sin d, cos |r| = cos (j/64) cos d - sin (j/64) sin d
// from tables, d's series to d^13 and d^12 (they miss 2^-120). Sums without cancellation (both
// terms below 3 times the result), products 7u², tables u², series 4u²: below 30u².
Estimate sinCosEstimate (double x, bool cosine) noexcept
{
    constexpr double largestReduced = 1.0e6;
    constexpr double twoOverPi = 0.6366197723675814; // 2/π rounded: it only picks k
    constexpr double belowPiOverFour = 0.785;
    constexpr double reductionError = 0x1p-124;
    const double a = magnitude (x);
    if (! (a <= largestReduced))
        return noEstimate;

    DD r { x, 0.0 };
    int k = 0;
    double absoluteError = 0.0;
    if (a >= belowPiOverFour)
    {
        const auto& p = Tables::piOverTwoParts;
        const double kd = roundToInteger (x * twoOverPi);
        r = twoSum (x, -(kd * p[0]));
        r = add (r, -(kd * p[1]));
        r = add (r, -(kd * p[2]));
        r = add (r, -(kd * p[3]));
        k = (int) kd;
        absoluteError = reductionError;
    }
    const bool negative = r.hi < 0.0;
    if (negative)
        r = negated (r);

    const int j = (int) roundToInteger (r.hi * 64.0);
    const DD d = twoSum (r.hi - (double) j * 0.015625, r.lo);
    const DD d2 = multiply (d, d);
    const double s = d2.hi;
    const auto& f = Tables::inverseFactorial;
    const double sinTail = f[9].hi - s * (f[11].hi - s * f[13].hi);
    DD sinSeries = add (negated (f[7]), multiply (d2, sinTail));
    sinSeries = add (f[5], multiply (sinSeries, d2));
    sinSeries = add (negated (f[3]), multiply (sinSeries, d2));
    const DD sinD = add (d, multiply (multiply (d, d2), sinSeries));
    const double cosTail = f[8].hi - s * (f[10].hi - s * f[12].hi);
    DD cosSeries = add (negated (f[6]), multiply (d2, cosTail));
    cosSeries = add (f[4], multiply (cosSeries, d2));
    cosSeries = add (multiply (cosSeries, d2), -0.5);
    const DD cosD = add (multiply (d2, cosSeries), 1.0);

    const DD& sinJ = Tables::sinTable[j];
    const DD& cosJ = Tables::cosTable[j];
    const int quarterTurns = (k + (cosine ? 1 : 0)) & 3;
    DD value = (quarterTurns & 1) != 0 ? add (multiply (cosJ, cosD), negated (multiply (sinJ, sinD)))
                                       : add (multiply (sinJ, cosD), multiply (cosJ, sinD));
    if (((quarterTurns & 2) != 0) != (negative && (quarterTurns & 1) == 0))
        value = negated (value);
    return { value, magnitude (value.hi) * assumedRelativeError + absoluteError, 0, true };
}

// ---- acos -----------------------------------------------------------------------------------

// acos |x| = 2 atan t, t = √((1 - |x|) / (1 + |x|)) in [0, 1] (1 ± |x| exact, the quotient 15u²,
// the root 4u² more: t within 12u², which atan passes on no larger). atan t = atan (j/64) +
// atan δ, δ = (t - j/64) / (1 + t j/64), |δ| <= 2^-7 (15u² more), its series to δ^15 (missing
// 2^-112). acos x = π - acos |x| for x < 0, no cancellation. Below 50u².
Estimate acosEstimate (double x) noexcept
{
    const double a = magnitude (x);
    const DD t = squareRoot (divide (twoSum (1.0, -a), twoSum (1.0, a)));
    const int j = (int) roundToInteger (t.hi * 64.0);
    const double tj = (double) j * 0.015625;
    const DD delta = divide (twoSum (t.hi - tj, t.lo), add (multiply (t, tj), 1.0));
    const DD delta2 = multiply (delta, delta);
    const double s = delta2.hi;
    const auto& k = Tables::reciprocal;
    const double tail = k[9].hi - s * (k[11].hi - s * (k[13].hi - s * k[15].hi));
    DD series = add (negated (k[7]), multiply (delta2, tail));
    series = add (k[5], multiply (series, delta2));
    series = add (negated (k[3]), multiply (series, delta2));
    const DD atanT = add (Tables::atanTable[j], add (delta, multiply (multiply (delta, delta2), series)));
    const DD acosA { 2.0 * atanT.hi, 2.0 * atanT.lo };
    return relativeEstimate (x < 0.0 ? add (Tables::piDoubleDouble, negated (acosA)) : acosA, 0);
}

} // namespace

// ---- estimates ------------------------------------------------------------------------------

Estimate estimateExp (double x) noexcept
{
    const Scaled e = expCore ({ x, 0.0 });
    if (e.exponent < -1021)
        return noEstimate;
    return relativeEstimate (e.value, e.exponent);
}

Estimate estimateLog (double x) noexcept
{
    return relativeEstimate (logOfDouble (x), 0);
}

// e^(y ln x): ln x within 2^-98.6, y ln x 2u² more, so z errs by |z| 2^-96 at most, which e^z
// makes a relative error. Past |y| = 2^64, |y ln x| > 2^64 · 2^-53 (the smallest |ln x|, x != 1)
// is far beyond the range.
Estimate estimatePow (double x, double y) noexcept
{
    constexpr double hugeExponent = 0x1p64;
    constexpr double aboveOverflow = 710.0;
    constexpr double belowUnderflow = -746.0;
    if (magnitude (y) >= hugeExponent)
        return { { 1.0, 0.0 }, 0.0, (x > 1.0) == (y > 0.0) ? farAbove : farBelow, true };
    const DD z = multiply (logOfDouble (x), y);
    if (z.hi > aboveOverflow || z.hi < belowUnderflow)
        return { { 1.0, 0.0 }, 0.0, z.hi > 0.0 ? farAbove : farBelow, true };
    const Scaled e = expCore (z);
    if (e.exponent < -1021)
        return noEstimate;
    return relativeEstimate (e.value, e.exponent, assumedRelativeError + magnitude (z.hi) * 0x1p-96);
}

Estimate estimateSin (double x) noexcept
{
    return sinCosEstimate (x, false);
}

Estimate estimateCos (double x) noexcept
{
    return sinCosEstimate (x, true);
}

// (e^|x| + e^-|x|) / 2 = 2^(k-1) (m + 2^-2k / m) with e^|x| = 2^k m: m within 12u², 1/m 15u²
// more, the sum of two positive terms 3u². For k >= 60 the second term is below 2^-119 of the
// first and left out.
Estimate estimateCosh (double x) noexcept
{
    constexpr int negligibleBeyond = 60;
    const Scaled e = expCore ({ magnitude (x), 0.0 });
    DD sum = e.value;
    if (e.exponent < negligibleBeyond)
    {
        const DD inverse = divide ({ 1.0, 0.0 }, e.value);
        const double scale = powerOfTwo (-2 * e.exponent);
        sum = add (sum, DD { inverse.hi * scale, inverse.lo * scale });
    }
    return relativeEstimate (sum, e.exponent - 1);
}

Estimate estimateAcos (double x) noexcept
{
    return acosEstimate (x);
}

// ln (1 + t), t = (x - 1) + √(x² - 1), both terms positive: x² - 1 within 2u² (as (x - 1)(x + 1)
// below 2), the root 4u², t 3u² more; ln (1 + t) directly while 1 + t < √2, else of 1 + t (2u²).
// From 2^28 on, acosh x = ln 2x - 1/4x² to within 2^-116 absolute.
Estimate estimateAcosh (double x) noexcept
{
    constexpr double large = 0x1p28;
    constexpr double negligibleCorrection = 0x1p60;
    constexpr double rootTwoMinusOne = 0.41;
    if (x >= large)
    {
        DD value = logOf ({ x, 0.0 }, 1);
        if (x < negligibleCorrection)
            value = add (value, -0.25 / (x * x));
        return relativeEstimate (value, 0);
    }
    const DD square = x < 2.0 ? multiply (twoSum (x, 1.0), x - 1.0) : add (twoProduct (x, x), -1.0);
    const DD t = add (squareRoot (square), twoSum (x, -1.0));
    return relativeEstimate (t.hi < rootTwoMinusOne ? logCore (t, 0) : logOf (add (t, 1.0), 0), 0);
}

// A result far beyond the double's range has an exponent of farAbove or farBelow.
bool roundEstimate (const Estimate& estimate, double& result) noexcept
{
    if (! estimate.valid)
        return false;
    const double sign = estimate.value.hi < 0.0 ? -1.0 : 1.0;
    if (estimate.exponent >= farAbove || estimate.exponent <= farBelow)
    {
        result = sign * (estimate.exponent > 0 ? infinity : 0.0);
        return true;
    }
    // Twice the bound: the rounding of lo ± margin then cannot narrow the interval.
    const double margin = 2.0 * estimate.bound;
    const double low = estimate.value.hi + (estimate.value.lo - margin);
    const double high = estimate.value.hi + (estimate.value.lo + margin);
    if (bitsOf (low) != bitsOf (high))
        return false;
    result = scaledBy (low, estimate.exponent);
    return true;
}

} // namespace CorrectMathDetail

// ---- the public functions -------------------------------------------------------------------

namespace CorrectMath
{

namespace
{
using namespace CorrectMathDetail;

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

bool isNaN (double x) noexcept
{
    return x != x;
}

bool isInfinite (double x) noexcept
{
    return x == infinity || x == -infinity;
}

double rounded (const Estimate& estimate, double (*precise) (double), double x) noexcept
{
    double result = 0.0;
    return roundEstimate (estimate, result) ? result : precise (x);
}

// Integer and odd tests by the bits: no fraction bits below the point, the units bit set.
int unbiasedExponent (double y) noexcept
{
    return (int) ((bitsOf (y) >> 52) & 0x7ff) - 1023;
}

bool isInteger (double y) noexcept
{
    const int exponent = unbiasedExponent (y);
    if (exponent >= 52)
        return true;
    if (exponent < 0)
        return y == 0.0;
    return (bitsOf (y) & ((std::uint64_t { 1 } << (52 - exponent)) - 1)) == 0;
}

bool isOddInteger (double y) noexcept
{
    const int exponent = unbiasedExponent (y);
    return exponent >= 0 && exponent <= 52 && isInteger (y) && ((bitsOf (y) >> (52 - exponent)) & 1) != 0;
}

// Thresholds beyond which exp's result is certainly infinite or zero: ln (2^1024) = 709.78,
// ln (2^-1075) = -745.13.
constexpr double expOverflows = 710.0;
constexpr double expUnderflows = -745.2;
// cosh x = e^|x| / 2 (and a negligible rest) overflows from 710.476 on.
constexpr double coshOverflows = 711.0;
// Below 2^-27, x³/6 is under half an ulp of x: sin x rounds to x, and cos x = 1 - x²/2 to 1.
constexpr double tinyAngle = 0x1p-27;
} // namespace

double exp (double x) noexcept
{
    if (isNaN (x))
        return x + x;
    if (x > expOverflows)
        return infinity;
    if (x < expUnderflows)
        return 0.0;
    return rounded (estimateExp (x), preciseExp, x);
}

double log (double x) noexcept
{
    if (isNaN (x))
        return x + x;
    if (x < 0.0)
        return notANumber;
    if (x == 0.0)
        return -infinity;
    if (x == infinity)
        return x;
    if (x == 1.0)
        return 0.0;
    return rounded (estimateLog (x), preciseLog, x);
}

// The special cases of C99's Annex F, in its order.
double pow (double x, double y) noexcept
{
    if (y == 0.0 || x == 1.0)
        return 1.0;
    if (isNaN (x) || isNaN (y))
        return x + y;
    const bool oddY = isOddInteger (y);
    const double a = x < 0.0 ? -x : x;
    if (x == 0.0)
    {
        if (y < 0.0)
            return oddY ? 1.0 / x : infinity;
        return oddY ? x : 0.0;
    }
    if (isInfinite (y))
    {
        if (a == 1.0)
            return 1.0;
        return (a < 1.0) == (y < 0.0) ? infinity : 0.0;
    }
    if (isInfinite (x))
    {
        const double power = y < 0.0 ? 0.0 : infinity;
        return x < 0.0 && oddY ? -power : power;
    }
    if (x < 0.0 && ! isInteger (y))
        return notANumber;
    const double sign = x < 0.0 && oddY ? -1.0 : 1.0;
    if (a == 1.0)
        return sign;
    double result = 0.0;
    if (! roundEstimate (estimatePow (a, y), result))
        result = precisePow (a, y);
    return sign * result;
}

double sin (double x) noexcept
{
    if (isNaN (x))
        return x + x;
    if (isInfinite (x))
        return notANumber;
    if (x < tinyAngle && x > -tinyAngle)
        return x;
    return rounded (estimateSin (x), preciseSin, x);
}

double cos (double x) noexcept
{
    if (isNaN (x))
        return x + x;
    if (isInfinite (x))
        return notANumber;
    if (x < tinyAngle && x > -tinyAngle)
        return 1.0;
    return rounded (estimateCos (x), preciseCos, x);
}

double cosh (double x) noexcept
{
    if (isNaN (x))
        return x + x;
    if (x > coshOverflows || x < -coshOverflows)
        return infinity;
    if (x == 0.0)
        return 1.0;
    return rounded (estimateCosh (x), preciseCosh, x);
}

double acos (double x) noexcept
{
    if (isNaN (x))
        return x + x;
    if (x > 1.0 || x < -1.0)
        return notANumber;
    if (x == 1.0)
        return 0.0;
    if (x == -1.0)
        return CorrectMathTables::piDoubleDouble.hi;
    return rounded (estimateAcos (x), preciseAcos, x);
}

double acosh (double x) noexcept
{
    if (isNaN (x))
        return x + x;
    if (x < 1.0)
        return notANumber;
    if (x == 1.0)
        return 0.0;
    if (x == infinity)
        return x;
    return rounded (estimateAcosh (x), preciseAcosh, x);
}

} // namespace CorrectMath
} // namespace Quill::DSP
