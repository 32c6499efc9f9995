// The precise path of CorrectMath: binary floating point of 192 to 1344 bits in limbs of 32 bits,
// every operation truncating, every function a short series after an exact argument reduction.
//
// Error bounds. One operation (add, multiply, divide, square root, by a small integer) at n limbs
// errs by less than 2^(2 - 32n) of its result; a series of J terms by less than (J + 8) such
// units. Each function below states its bound as a guard G: the result is within 2^(G - 32n) of
// its own leading power of two, G counting every operation with room to spare. Ziv's loop
// rounds the interval [value - bound, value + bound]; when both ends round alike that is the
// correctly rounded result, otherwise it starts again with twice the limbs. Only an exact result
// or a midpoint between two doubles could defeat it: none of these functions has one at a double
// argument besides the special cases the public functions answer, and pow's are found exactly
// (exactPower) before the loop.

#include "CorrectMathDetail.h"
#include "CorrectMathTables.h"

#include <cstdint>
#include <limits>

namespace Quill::DSP::CorrectMathDetail
{

namespace
{
namespace Tables = CorrectMathTables;

// The precisions Ziv's loop tries, in limbs of 32 bits. The fast path has already failed, so
// the first needs more than its 106 bits; the worst cases known for these functions need fewer
// than 160.
constexpr int precisions[] = { 6, 12, 24, 42 };
constexpr int maxLimbs = 43; // the last precision and the limb its rounding test adds
constexpr int scratchLimbs = 2 * maxLimbs + 4;

static_assert (maxLimbs <= Tables::ln2Count && maxLimbs <= Tables::piOverFourCount);

// ±digits · 2^scale, the digits little-endian with the top bit of digit[size - 1] set.
struct Wide
{
    std::uint32_t digit[maxLimbs];
    int size;
    int scale;
    bool negative;
    bool zero;
};

int floorDivide32 (int position) noexcept
{
    return position >= 0 ? position / 32 : -((31 - position) / 32);
}

// 32 bits of a little-endian number from bit `position` up; bits outside it are zero.
std::uint32_t bitsAt (const std::uint32_t* limbs, int length, int position) noexcept
{
    const int limb = floorDivide32 (position);
    const int offset = position - 32 * limb;
    const std::uint64_t low = limb >= 0 && limb < length ? limbs[limb] : 0;
    const std::uint64_t high = limb + 1 >= 0 && limb + 1 < length ? limbs[limb + 1] : 0;
    return (std::uint32_t) (((high << 32) | low) >> offset);
}

int bitLength (std::uint64_t v) noexcept
{
    int length = 0;
    for (; v != 0; v >>= 1)
        ++length;
    return length;
}

int bitLength (const std::uint32_t* limbs, int length) noexcept
{
    for (int i = length - 1; i >= 0; --i)
        if (limbs[i] != 0)
            return 32 * i + bitLength (limbs[i]);
    return 0;
}

int compare (const std::uint32_t* a, const std::uint32_t* b, int length) noexcept
{
    for (int i = length - 1; i >= 0; --i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

void subtractInPlace (std::uint32_t* a, const std::uint32_t* b, int length) noexcept
{
    std::uint64_t borrow = 0;
    for (int i = 0; i < length; ++i)
    {
        const std::uint64_t t = (std::uint64_t) a[i] - b[i] - borrow;
        a[i] = (std::uint32_t) t;
        borrow = (t >> 32) & 1;
    }
}

void shiftLeftInPlace (std::uint32_t* a, int length, int bits) noexcept
{
    for (int i = length - 1; i >= 0; --i)
        a[i] = (a[i] << bits) | (i > 0 ? a[i - 1] >> (32 - bits) : 0);
}

// limbs · 2^scale, truncated to n limbs.
Wide fromLimbs (const std::uint32_t* limbs, int length, int scale, bool negative, int n) noexcept
{
    Wide w {};
    w.size = n;
    w.negative = negative;
    const int bits = bitLength (limbs, length);
    w.zero = bits == 0;
    if (w.zero)
        return w;
    const int shift = bits - 32 * n;
    for (int i = 0; i < n; ++i)
        w.digit[i] = bitsAt (limbs, length, shift + 32 * i);
    w.scale = scale + shift;
    return w;
}

Wide fromDouble (double x, int n) noexcept
{
    const std::uint64_t bits = bitsOf (x);
    const int biased = (int) ((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t { 1 } << 52) - 1);
    const std::uint64_t mantissa = biased == 0 ? fraction : fraction | (std::uint64_t { 1 } << 52);
    const std::uint32_t limbs[2] = { (std::uint32_t) mantissa, (std::uint32_t) (mantissa >> 32) };
    return fromLimbs (limbs, 2, (biased == 0 ? 1 : biased) - 1075, (bits >> 63) != 0, n);
}

Wide fromInteger (std::uint64_t v, int scale, int n) noexcept
{
    const std::uint32_t limbs[2] = { (std::uint32_t) v, (std::uint32_t) (v >> 32) };
    return fromLimbs (limbs, 2, scale, false, n);
}

// value = 0.words (most significant first) · 2^exponent, truncated.
Wide fromWords (const std::uint32_t* words, int exponent, int n) noexcept
{
    Wide w {};
    w.size = n;
    for (int i = 0; i < n; ++i)
        w.digit[n - 1 - i] = words[i];
    w.scale = exponent - 32 * n;
    return w;
}

Wide one (int n) noexcept { return fromInteger (1, 0, n); }
Wide ln2 (int n) noexcept { return fromWords (Tables::ln2Words, 0, n); }
Wide piOverTwo (int n) noexcept { return fromWords (Tables::piOverFourWords, 1, n); }
Wide pi (int n) noexcept { return fromWords (Tables::piOverFourWords, 2, n); }

// The exponent of the leading bit: 2^top <= |w| < 2^(top + 1).
int top (const Wide& w) noexcept
{
    return w.scale + 32 * w.size - 1;
}

Wide negated (Wide w) noexcept
{
    w.negative = ! w.negative;
    return w;
}

Wide scaled (Wide w, int exponent) noexcept
{
    w.scale += exponent;
    return w;
}

int compareMagnitudes (const Wide& a, const Wide& b) noexcept
{
    if (a.zero || b.zero)
        return a.zero ? (b.zero ? 0 : -1) : 1;
    if (top (a) != top (b))
        return top (a) < top (b) ? -1 : 1;
    return compare (a.digit, b.digit, a.size);
}

// The larger magnitude sits two limbs up a buffer of n + 3; the smaller is aligned to it, its
// bits below the buffer dropped. Those are worth less than 2^-62 of the result unless the two
// are within two bits of each other, when the buffer holds all of them.
Wide add (const Wide& a, const Wide& b) noexcept
{
    if (b.zero)
        return a;
    if (a.zero)
        return b;
    const int n = a.size;
    const bool bLarger = compareMagnitudes (b, a) > 0;
    const Wide& x = bLarger ? b : a;
    const Wide& y = bLarger ? a : b;
    const int length = n + 3;
    const int scale = x.scale - 64;
    const int offset = scale - y.scale;
    std::uint32_t sum[maxLimbs + 3] = {};
    std::uint64_t carry = 0;
    for (int i = 0; i < length; ++i)
    {
        const std::uint64_t xi = i >= 2 && i < n + 2 ? x.digit[i - 2] : 0;
        const std::uint64_t yi = bitsAt (y.digit, n, offset + 32 * i);
        const std::uint64_t t = x.negative == y.negative ? xi + yi + carry : xi - yi - carry;
        sum[i] = (std::uint32_t) t;
        carry = x.negative == y.negative ? t >> 32 : (t >> 32) & 1;
    }
    return fromLimbs (sum, length, scale, x.negative, n);
}

Wide subtract (const Wide& a, const Wide& b) noexcept
{
    return add (a, negated (b));
}

Wide multiply (const Wide& a, const Wide& b) noexcept
{
    const int n = a.size;
    std::uint32_t product[2 * maxLimbs] = {};
    for (int i = 0; i < n; ++i)
    {
        std::uint64_t carry = 0;
        for (int j = 0; j < n; ++j)
        {
            const std::uint64_t t = (std::uint64_t) a.digit[i] * b.digit[j] + product[i + j] + carry;
            product[i + j] = (std::uint32_t) t;
            carry = t >> 32;
        }
        product[i + n] = (std::uint32_t) carry;
    }
    Wide w = fromLimbs (product, 2 * n, a.scale + b.scale, a.negative != b.negative, n);
    w.zero = a.zero || b.zero;
    return w;
}

Wide multiplySmall (const Wide& a, std::uint32_t m) noexcept
{
    const int n = a.size;
    std::uint32_t product[maxLimbs + 1] = {};
    std::uint64_t carry = 0;
    for (int i = 0; i < n; ++i)
    {
        const std::uint64_t t = (std::uint64_t) a.digit[i] * m + carry;
        product[i] = (std::uint32_t) t;
        carry = t >> 32;
    }
    product[n] = (std::uint32_t) carry;
    Wide w = fromLimbs (product, n + 1, a.scale, a.negative, n);
    w.zero = a.zero || m == 0;
    return w;
}

// The dividend gets one limb more below, so that the quotient still has n full limbs.
Wide divideSmall (const Wide& a, std::uint32_t d) noexcept
{
    const int n = a.size;
    std::uint32_t quotient[maxLimbs + 1] = {};
    std::uint64_t remainder = 0;
    for (int i = n; i >= 0; --i)
    {
        const std::uint64_t current = (remainder << 32) | (i >= 1 ? a.digit[i - 1] : 0);
        quotient[i] = (std::uint32_t) (current / d);
        remainder = current % d;
    }
    Wide w = fromLimbs (quotient, n + 1, a.scale - 32, a.negative, n);
    w.zero = a.zero;
    return w;
}

// Restoring division, one quotient bit at a time: 32n + 1 bits of digits(a) / digits(b).
Wide divide (const Wide& a, const Wide& b) noexcept
{
    const int n = a.size;
    if (a.zero)
        return a;
    std::uint32_t remainder[maxLimbs + 1] = {};
    std::uint32_t divisor[maxLimbs + 1] = {};
    std::uint32_t quotient[maxLimbs + 1] = {};
    for (int i = 0; i < n; ++i)
    {
        remainder[i] = a.digit[i];
        divisor[i] = b.digit[i];
    }
    for (int bit = 32 * n; bit >= 0; --bit)
    {
        if (bit < 32 * n)
            shiftLeftInPlace (remainder, n + 1, 1);
        if (compare (remainder, divisor, n + 1) >= 0)
        {
            subtractInPlace (remainder, divisor, n + 1);
            quotient[bit / 32] |= std::uint32_t { 1 } << (bit % 32);
        }
    }
    return fromLimbs (quotient, n + 1, a.scale - b.scale - 32 * n, a.negative != b.negative, n);
}

// Digit-by-digit integer square root of digits(a) · 2^t, t making the exponent even.
Wide squareRoot (const Wide& a) noexcept
{
    const int n = a.size;
    if (a.zero)
        return a;
    int t = 32 * n;
    if ((a.scale - t) % 2 != 0)
        ++t;
    const int length = 2 * n + 2;
    std::uint32_t radicand[scratchLimbs] = {};
    for (int i = 0; i < length; ++i)
        radicand[i] = bitsAt (a.digit, n, 32 * i - t);

    const int working = n + 3;
    std::uint32_t root[maxLimbs + 3] = {};
    std::uint32_t remainder[maxLimbs + 3] = {};
    std::uint32_t trial[maxLimbs + 3] = {};
    for (int pair = (bitLength (radicand, length) + 1) / 2 - 1; pair >= 0; --pair)
    {
        shiftLeftInPlace (remainder, working, 2);
        remainder[0] |= bitsAt (radicand, length, 2 * pair) & 3;
        for (int i = 0; i < working; ++i)
            trial[i] = root[i];
        shiftLeftInPlace (trial, working, 2);
        trial[0] |= 1;
        shiftLeftInPlace (root, working, 1);
        if (compare (remainder, trial, working) >= 0)
        {
            subtractInPlace (remainder, trial, working);
            root[0] |= 1;
        }
    }
    return fromLimbs (root, working, (a.scale - t) / 2, false, n);
}

// Rounded to nearest, ties to even, with the double's subnormals and overflow.
double toDouble (const Wide& w) noexcept
{
    const double sign = w.negative ? -1.0 : 1.0;
    if (w.zero)
        return sign * 0.0;
    const int n = w.size;
    const int leading = 32 * n - 1;
    int exponent = w.scale + leading;
    if (exponent >= 1024)
        return sign * std::numeric_limits<double>::infinity();
    const int keep = exponent >= -1022 ? 53 : exponent + 1075;
    if (keep < 0)
        return sign * 0.0;

    const int low = leading - keep + 1;
    std::uint64_t kept = 0;
    if (keep > 0)
        kept = ((std::uint64_t) bitsAt (w.digit, n, low) | ((std::uint64_t) bitsAt (w.digit, n, low + 32) << 32)) & ((std::uint64_t { 1 } << keep) - 1);
    const bool roundBit = (bitsAt (w.digit, n, low - 1) & 1) != 0;
    bool sticky = false;
    for (int i = 0; i < n && ! sticky; ++i)
    {
        const int below = low - 1 - 32 * i; // bits of limb i under the round bit
        if (below >= 32)
            sticky = w.digit[i] != 0;
        else if (below > 0)
            sticky = (w.digit[i] & ((std::uint32_t { 1 } << below) - 1)) != 0;
    }
    if (roundBit && (sticky || (kept & 1) != 0))
        ++kept;

    if (exponent < -1022) // kept · 2^-1074; a carry into 2^52 is the smallest normal, as encoded
        return sign * fromBits (kept);
    if (kept == std::uint64_t { 1 } << 53)
    {
        kept >>= 1;
        if (++exponent >= 1024)
            return sign * std::numeric_limits<double>::infinity();
    }
    return sign * fromBits (((std::uint64_t) (exponent + 1023) << 52) | (kept - (std::uint64_t { 1 } << 52)));
}

bool sameBits (double a, double b) noexcept
{
    return bitsOf (a) == bitsOf (b);
}

struct Approximation
{
    Wide value;
    int errorExponent; // |exact - value| <= 2^errorExponent
};

// 2^(G - 32n) of the value's leading power of two.
int relativeBound (const Wide& value, int guard) noexcept
{
    return top (value) + 1 - 32 * value.size + guard;
}

// Both ends of the interval, computed exactly with one limb more, round to the same double.
bool roundsAlike (const Approximation& a, double& result) noexcept
{
    const int n = a.value.size + 1;
    Wide value = a.value;
    for (int i = n - 1; i > 0; --i)
        value.digit[i] = value.digit[i - 1];
    value.digit[0] = 0;
    value.size = n;
    value.scale -= 32;
    Wide error = fromInteger (1, a.errorExponent > value.scale + 32 ? a.errorExponent : value.scale + 32, n);
    const double low = toDouble (subtract (value, error));
    const double high = toDouble (add (value, error));
    result = low;
    return sameBits (low, high);
}

template <typename Evaluate>
double ziv (Evaluate evaluate) noexcept
{
    double result = 0.0;
    for (const int n : precisions)
        if (roundsAlike (evaluate (n), result))
            return result;
    return result; // not reached: see the top of this file
}

int nearestInteger (double v) noexcept
{
    return (int) (v < 0.0 ? v - 0.5 : v + 0.5);
}

// The series below stop at the first term under 2^-(32n + 8) of the sum's leading bit; the terms
// at least halve from there on, so the rest is smaller still.
bool negligible (const Wide& term, const Wide& sum) noexcept
{
    return term.zero || top (term) < top (sum) - 32 * term.size - 8;
}

// e^r for |r| <= 0.35.
Wide expSeries (const Wide& r) noexcept
{
    Wide sum = one (r.size), term = sum;
    for (std::uint32_t j = 1;; ++j)
    {
        term = divideSmall (multiply (term, r), j);
        if (negligible (term, sum))
            return sum;
        sum = add (sum, term);
    }
}

// sin r and cos r for |r| <= π/4.
Wide sinSeries (const Wide& r) noexcept
{
    const Wide r2 = multiply (r, r);
    Wide sum = r, term = r;
    for (std::uint32_t j = 2;; j += 2)
    {
        term = divideSmall (multiply (term, r2), j * (j + 1));
        if (negligible (term, sum))
            return sum;
        sum = j % 4 == 2 ? subtract (sum, term) : add (sum, term);
    }
}

Wide cosSeries (const Wide& r) noexcept
{
    const Wide r2 = multiply (r, r);
    Wide sum = one (r.size), term = sum;
    for (std::uint32_t j = 2;; j += 2)
    {
        term = divideSmall (multiply (term, r2), (j - 1) * j);
        if (negligible (term, sum))
            return sum;
        sum = j % 4 == 2 ? subtract (sum, term) : add (sum, term);
    }
}

// atanh s (|s| <= 0.18) and atan s (|s| <= 0.1): s ± s³/3 + s⁵/5 ± ...
Wide arcSeries (const Wide& s, bool alternating) noexcept
{
    const Wide s2 = multiply (s, s);
    Wide sum = s, power = s;
    for (std::uint32_t j = 3;; j += 2)
    {
        power = multiply (power, s2);
        const Wide term = divideSmall (power, j);
        if (negligible (term, sum))
            return sum;
        sum = alternating && j % 4 == 3 ? subtract (sum, term) : add (sum, term);
    }
}

// e^z for |z| < 2^11: z = k ln 2 + r, |r| <= 0.35. Guard 16: k ln 2 errs by 2^12 units at most,
// the series by 2^11.
Wide expOf (const Wide& z) noexcept
{
    // 1/ln 2 rounded: any k near z / ln 2 keeps |r| small enough.
    constexpr double inverseLn2 = 1.4426950408889634;
    const int k = nearestInteger (toDouble (z) * inverseLn2);
    Wide kLn2 = multiplySmall (ln2 (z.size), (std::uint32_t) (k < 0 ? -k : k));
    kLn2.negative = k < 0;
    return scaled (expSeries (subtract (z, kLn2)), k);
}

// ln (1 + t) for |t| <= 0.42, t known to its full relative precision: 2 atanh (t / (2 + t)).
Wide log1pOf (const Wide& t) noexcept
{
    const Wide two = fromInteger (2, 0, t.size);
    return scaled (arcSeries (divide (t, add (t, two)), false), 1);
}

// ln u for u > 0: u = m · 2^e, √½ <= m < √2, m - 1 exact. Guard 20.
Wide logOf (const Wide& u) noexcept
{
    constexpr double rootHalf = 0.7071067811865476;
    int e = top (u) + 1;
    Wide m = scaled (u, -e);
    if (toDouble (m) < rootHalf)
    {
        m = scaled (m, 1);
        --e;
    }
    Wide eLn2 = multiplySmall (ln2 (u.size), (std::uint32_t) (e < 0 ? -e : e));
    eLn2.negative = e < 0;
    return add (log1pOf (subtract (m, one (u.size))), eLn2);
}

// x · 2/π = q + f with q an integer and |f| <= 1/2, for x >= π/4 (Payne and Hanek): returns
// q mod 4 and sets f to within 2^-(32n + 64). With x = M · 2^E, M an integer of 53 bits, only
// the bits of 2/π from 2^-(E - 1) to 2^-(E + 53 + 32n + 64) matter: those before add multiples
// of 4 to x · 2/π, those after less than 2^-(32n + 64) to f.
int reduceQuarterTurns (double x, int n, Wide& f) noexcept
{
    const std::uint64_t bits = bitsOf (x);
    const std::uint64_t mantissa = (bits & ((std::uint64_t { 1 } << 52) - 1)) | (std::uint64_t { 1 } << 52);
    const int exponent = (int) (bits >> 52) - 1075;
    const int fractionBits = 32 * n + 64;
    const int last = exponent + 53 + fractionBits;
    const int first = exponent - 1 > 1 ? exponent - 1 : 1;
    const int windowLimbs = (last - first + 1 + 31) / 32;

    // Limb i of the window holds the bits 2^-(last - 32i - 31) .. 2^-(last - 32i) of 2/π.
    std::uint32_t window[scratchLimbs] = {};
    static_assert (971 + 53 + 32 * 42 + 64 <= 32 * Tables::twoOverPiCount, "2/π to the last bit the largest double needs");
    for (int i = 0; i < windowLimbs; ++i)
    {
        const int from = last - 32 * i - 32; // bits counted from 0 just after the point
        std::uint64_t pair = 0;
        for (int w = 0; w < 2; ++w)
        {
            const int word = floorDivide32 (from) + w;
            pair = (pair << 32) | (word >= 0 && word < Tables::twoOverPiCount ? Tables::twoOverPiWords[word] : 0);
        }
        window[i] = (std::uint32_t) ((pair << (from - 32 * floorDivide32 (from))) >> 32);
    }

    std::uint32_t product[scratchLimbs] = {};
    const std::uint32_t m[2] = { (std::uint32_t) mantissa, (std::uint32_t) (mantissa >> 32) };
    for (int j = 0; j < 2; ++j)
    {
        std::uint64_t carry = 0;
        for (int i = 0; i < windowLimbs; ++i)
        {
            const std::uint64_t t = (std::uint64_t) m[j] * window[i] + product[i + j] + carry;
            product[i + j] = (std::uint32_t) t;
            carry = t >> 32;
        }
        product[windowLimbs + j] = (std::uint32_t) carry;
    }

    // The point sits at bit `last - exponent` of the product.
    const int point = last - exponent;
    const int length = windowLimbs + 2;
    int quadrant = (int) (bitsAt (product, length, point) & 3);
    for (int i = 0; i < length; ++i)
    {
        const int above = 32 * i + 32 - point; // bits of limb i at or above the point
        if (above >= 32)
            product[i] = 0;
        else if (above > 0)
            product[i] &= (std::uint32_t { 1 } << (32 - above)) - 1;
    }
    const bool negative = (bitsAt (product, length, point - 1) & 1) != 0;
    if (negative)
    {
        // f - 1: the fraction's complement within `point` bits.
        std::uint64_t carry = 1;
        for (int i = 0; i < length; ++i)
        {
            const std::uint64_t t = (std::uint64_t) (std::uint32_t) ~product[i] + carry;
            product[i] = (std::uint32_t) t;
            carry = t >> 32;
        }
        for (int i = 0; i < length; ++i)
        {
            const int above = 32 * i + 32 - point;
            if (above >= 32)
                product[i] = 0;
            else if (above > 0)
                product[i] &= (std::uint32_t { 1 } << (32 - above)) - 1;
        }
        ++quadrant;
    }
    f = fromLimbs (product, length, -point, negative, n);
    return quadrant & 3;
}

// sin x, or cos x = sin (x + π/2): one quarter turn more. Guard 16, and 2^-(32n + 62) absolute
// after a reduction.
double sinOrCos (double x, bool cosine) noexcept
{
    constexpr double belowPiOverFour = 0.785;
    const bool negative = x < 0.0;
    const double a = negative ? -x : x;
    return ziv ([&] (int n) {
        Wide r {};
        int quadrant = 0;
        const bool reduced = a >= belowPiOverFour;
        if (reduced)
        {
            Wide f {};
            quadrant = reduceQuarterTurns (a, n, f);
            r = multiply (f, piOverTwo (n));
        }
        else
        {
            r = fromDouble (a, n);
        }
        const int turns = (quadrant + (cosine ? 1 : 0)) & 3;
        Wide value = (turns & 1) != 0 ? cosSeries (r) : sinSeries (r);
        if (((turns & 2) != 0) != (negative && ! cosine))
            value = negated (value);
        int bound = relativeBound (value, 16);
        const int absolute = -32 * n - 62;
        if (reduced && absolute > bound)
            bound = absolute;
        return Approximation { value, bound + 1 };
    });
}

std::uint64_t integerSquareRoot (std::uint64_t v) noexcept
{
    std::uint64_t root = 0;
    for (int bit = 31; bit >= 0; --bit)
    {
        const std::uint64_t candidate = root | (std::uint64_t { 1 } << bit);
        if (candidate * candidate <= v)
            root = candidate;
    }
    return root;
}

// x^y when it is a double or a midpoint between two doubles exactly (Ziv's loop could not decide
// those), rounded; false when it is neither. x = X · 2^a with X odd, y = Y · 2^-b with Y odd: for
// b > 0 the power is rational only if X is a perfect 2^b-th power and 2^b divides a; then it is
// X^Y · 2^(aY), which has at most 54 significant bits only if X = 1, or Y > 0 and X^Y < 2^54.
bool exactPower (double x, double y, double& result) noexcept
{
    const std::uint64_t xBits = bitsOf (x);
    const std::uint64_t yBits = bitsOf (y);
    const int xBiased = (int) (xBits >> 52);
    const int yBiased = (int) ((yBits >> 52) & 0x7ff);
    std::uint64_t X = xBits & ((std::uint64_t { 1 } << 52) - 1);
    std::uint64_t Y = yBits & ((std::uint64_t { 1 } << 52) - 1);
    int a = (xBiased == 0 ? 1 : xBiased) - 1075;
    int yExponent = (yBiased == 0 ? 1 : yBiased) - 1075;
    if (xBiased != 0)
        X |= std::uint64_t { 1 } << 52;
    if (yBiased != 0)
        Y |= std::uint64_t { 1 } << 52;
    for (; (X & 1) == 0; X >>= 1)
        ++a;
    for (; (Y & 1) == 0; Y >>= 1)
        ++yExponent;
    const bool yNegative = (yBits >> 63) != 0;

    // Past 2^12 in magnitude, an integer y leaves nothing to decide: the exponent of a power of
    // two is then beyond the double's range (a != 0 as x != 1), and X^Y beyond 54 bits.
    if (yExponent >= 0)
    {
        if (yExponent > 12 || Y > (std::uint64_t { 4096 } >> yExponent))
            return false;
        Y <<= yExponent;
    }
    for (int b = -yExponent; b > 0; --b)
    {
        const std::uint64_t root = integerSquareRoot (X);
        if (root * root != X || a % 2 != 0)
            return false;
        X = root;
        a /= 2;
    }

    if (X == 1) // 2^(aY), exact down to the halfway point 2^-1075, whose tie goes to the even 0
    {
        if (Y > 4096)
            return false;
        const long long power = (yNegative ? -1 : 1) * (long long) a * (long long) Y;
        result = power >= 1024 ? std::numeric_limits<double>::infinity() : power >= -1074 ? toDouble (fromInteger (1, (int) power, 2))
                                                                                          : 0.0;
        return true;
    }
    if (yNegative || Y > 64)
        return false;

    // X >= 3 odd, Y a positive integer: X^Y must fit in 54 bits.
    constexpr std::uint64_t limit = std::uint64_t { 1 } << 54;
    std::uint64_t power = 1;
    for (std::uint64_t i = 0; i < Y; ++i)
    {
        if (power > limit / X)
            return false;
        power *= X;
    }
    result = toDouble (fromInteger (power, a * (int) Y, 2));
    return true;
}

} // namespace

double preciseExp (double x) noexcept
{
    if (x > 1000.0 || x < -1000.0)
        return x > 0.0 ? std::numeric_limits<double>::infinity() : 0.0;
    return ziv ([x] (int n) {
        const Wide value = expOf (fromDouble (x, n));
        return Approximation { value, relativeBound (value, 16) };
    });
}

double preciseLog (double x) noexcept
{
    return ziv ([x] (int n) {
        const Wide value = logOf (fromDouble (x, n));
        return Approximation { value, relativeBound (value, 20) };
    });
}

// Guard 34: ln x errs by 2^20 units, which y ln x (|y ln x| < 2^11) makes 2^31 absolute; e^z
// turns an absolute error into a relative one.
double precisePow (double x, double y) noexcept
{
    double exact = 0.0;
    if (exactPower (x, y, exact))
        return exact;
    return ziv ([x, y] (int n) {
        const Wide z = multiply (logOf (fromDouble (x, n)), fromDouble (y, n));
        if (top (z) >= 11)
        {
            const Wide huge = fromInteger (1, z.negative ? -1100 : 1100, n);
            return Approximation { huge, top (huge) - 10 };
        }
        const Wide value = expOf (z);
        return Approximation { value, relativeBound (value, 34) };
    });
}

double preciseSin (double x) noexcept
{
    return sinOrCos (x, false);
}

double preciseCos (double x) noexcept
{
    return sinOrCos (x, true);
}

// (e^|x| + e^-|x|) / 2. Guard 18.
double preciseCosh (double x) noexcept
{
    const double a = x < 0.0 ? -x : x;
    if (a > 1000.0)
        return std::numeric_limits<double>::infinity();
    return ziv ([a] (int n) {
        const Wide value = scaled (add (expOf (fromDouble (a, n)), expOf (fromDouble (-a, n))), -1);
        return Approximation { value, relativeBound (value, 18) };
    });
}

// acos |x| = 2 atan √((1 - |x|) / (1 + |x|)) = 16 atan w3, where each halving of the angle,
// w -> w / (1 + √(1 + w²)), brings w <= 1 down to w3 <= tan (π/32). acos x = π - acos |x| for
// x < 0. Guard 24.
double preciseAcos (double x) noexcept
{
    const bool negative = x < 0.0;
    const double a = negative ? -x : x;
    return ziv ([a, negative] (int n) {
        const Wide unit = one (n);
        const Wide ax = fromDouble (a, n);
        Wide w = squareRoot (divide (subtract (unit, ax), add (unit, ax)));
        for (int halving = 0; halving < 3; ++halving)
            w = divide (w, add (unit, squareRoot (add (unit, multiply (w, w)))));
        Wide value = scaled (arcSeries (w, true), 4);
        if (negative)
            value = subtract (pi (n), value);
        return Approximation { value, relativeBound (value, 24) };
    });
}

// ln (1 + t) with t = (x - 1) + √((x - 1)(x + 1)), a sum of positive terms. Guard 24.
double preciseAcosh (double x) noexcept
{
    return ziv ([x] (int n) {
        constexpr double rootTwoMinusOne = 0.41;
        const Wide unit = one (n);
        const Wide ax = fromDouble (x, n);
        const Wide below = subtract (ax, unit);
        const Wide t = add (below, squareRoot (multiply (below, add (ax, unit))));
        const Wide value = toDouble (t) <= rootTwoMinusOne ? log1pOf (t) : logOf (add (t, unit));
        return Approximation { value, relativeBound (value, 24) };
    });
}

} // namespace Quill::DSP::CorrectMathDetail
