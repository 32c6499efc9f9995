// The correctly rounded functions against MPFR: seeded random arguments over each function's
// whole domain and the ranges the engines use, the special values, the hard-to-round cases, the
// precise path on its own, and the tables. Each random test also says how often the C library
// rounds differently from MPFR on the same arguments.

#include "shared/dsp/CorrectMath.h"
#include "CorrectMathTableValues.h"
#include "MpfrReference.h"
#include "shared/dsp/CorrectMathDetail.h"
#include "shared/dsp/CorrectMathTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace CM = Quill::DSP::CorrectMath;
namespace Detail = Quill::DSP::CorrectMathDetail;
using namespace Quill::Reference;

namespace
{
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
// 2^-1074 is the least positive double. It appears as an edge case for exp, sin, cos, cosh and
// acos, and as a pow base.
constexpr double smallestSubnormal = 0x1p-1074;
constexpr double largest = std::numeric_limits<double>::max();
// The fast path assumes its error below 2^-92 of the result; its analysis gives 2^-100 and the
// tests hold it to that, a margin of 2^8.
constexpr double estimateMargin = 0x1p-8;

// Arguments drawn from a seeded generator: uniform, or uniform in the logarithm of |x|.
class Draw
{
public:
    // Every test builds its own Draw with its own fixed seed, so one test's arguments do not
    // depend on which other tests ran. A failing argument recurs on every run with the same
    // standard library.
    explicit Draw (std::uint64_t seed) : engine (seed) {}

    // unit draws from [0, 1), so the result lies in [low, high) apart from rounding.
    double uniform (double low, double high) { return low + (high - low) * unit (engine); }
    // low and high must be positive, since their logarithms are taken; sign() supplies the sign
    // separately. For example, logUniform (1, 100) falls below 10 half the time.
    double logUniform (double low, double high) { return std::exp (uniform (std::log (low), std::log (high))); }
    double sign() { return unit (engine) < 0.5 ? -1.0 : 1.0; }
    // Any finite positive double, every binade equally likely, subnormals included.
    double anyPositive()
    {
        double x = 0.0;
        do
        {
            // The right shift clears the sign bit. The 11 bits below it, the exponent field, are
            // then uniform over all 2048 values, and the field value 0 yields the subnormals.
            const std::uint64_t bits = engine() >> 1;
            std::memcpy (&x, &bits, sizeof x);
        } while (! std::isfinite (x) || x == 0.0);
        return x;
    }

private:
    std::mt19937_64 engine;
    std::uniform_real_distribution<double> unit { 0.0, 1.0 };
};

// A named range of arguments. Each random test calls draw count times for it, and failure messages
// quote the name.
struct Domain
{
    const char* name;
    int count;
    std::function<double (Draw&)> draw;
};

// One function under test: our result, the C library's, MPFR's reference, the fast path's
// estimate, and the precise path on its own. It also carries the domains its random tests draw
// from.
struct Unary
{
    const char* name;
    double (*ours) (double);
    double (*library) (double);
    UnaryFunction mpfr;
    Detail::Estimate (*estimate) (double);
    double (*precise) (double);
    std::vector<Domain> domains;
};

// The distance of an estimate from the exact value, as a share of the estimate's own bound.
double shareOfBound (const Detail::Estimate& e, UnaryFunction f, double x)
{
    // 400 bits is far beyond the roughly 107 bits of a double-double. The reference's own rounding
    // therefore adds nothing visible to the share. The 53-bit input holds x exactly.
    constexpr mpfr_prec_t precision = 400;
    Mpfr in (53), exact (precision);
    mpfr_set_d (in.get(), x, MPFR_RNDN);
    f (exact.get(), in.get(), MPFR_RNDN);
    // The estimate is treated as (hi + lo) · 2^exponent. Scaling the exact value by 2^-exponent
    // brings it to hi + lo's scale, so the two subtractions leave the error at that scale. A share
    // of 2^-8 means the error is 1/256 of the bound.
    mpfr_mul_2si (exact.get(), exact.get(), -e.exponent, MPFR_RNDN);
    mpfr_sub_d (exact.get(), exact.get(), e.value.hi, MPFR_RNDN);
    mpfr_sub_d (exact.get(), exact.get(), e.value.lo, MPFR_RNDN);
    return std::abs (mpfr_get_d (exact.get(), MPFR_RNDN)) / e.bound;
}

// Each function's whole domain, and the arguments the engines pass: time constants
// -1/(seconds · rate), control laws a v + b, filter angles 2π f / rate, window angles up to a
// few hundred, Chebyshev arguments near 1.
const std::vector<Domain> expDomains {
    { "whole range", 30000, [] (Draw& d) { return d.uniform (-745.2, 709.8); } },
    { "small", 20000, [] (Draw& d) { return d.sign() * d.logUniform (0x1p-60, 746.0); } },
    { "time constants", 10000, [] (Draw& d) { return -1.0 / (d.logUniform (1.0e-4, 10.0) * d.logUniform (8000.0, 1.6e6)); } },
    { "control laws", 10000, [] (Draw& d) { return d.uniform (-10.0, 10.0); } },
};
// anyPositive reaches both the subnormals and the largest doubles. "near 1" starts one ulp away
// from 1 (2^-52 above it), where log is smallest and hardest to get to full relative accuracy.
const std::vector<Domain> logDomains {
    { "every binade", 30000, [] (Draw& d) { return d.anyPositive(); } },
    { "near 1", 20000, [] (Draw& d) { return 1.0 + d.sign() * d.logUniform (0x1p-52, 0.5); } },
    { "quantities", 10000, [] (Draw& d) { return d.logUniform (1.0e-4, 1.0e6); } },
};
// 1e6 / (π/2) ≈ 6.4 · 10^5, which is below 2^21. The fast range therefore stays within the k for
// which piOverTwoParts' 32-bit parts multiply exactly. The huge arguments lie beyond it.
const std::vector<Domain> sinCosDomains {
    { "fast range", 30000, [] (Draw& d) { return d.sign() * d.logUniform (0x1p-30, 1.0e6); } },
    { "window angles", 20000, [] (Draw& d) { return d.uniform (-512.0, 512.0); } },
    { "filter angles", 10000, [] (Draw& d) { return d.uniform (0.0, 3.2); } },
    { "huge", 500, [] (Draw& d) { return d.sign() * d.logUniform (1.0e6, largest); } },
};
// ±711 passes cosh's overflow threshold near 710.4758600739439, so the whole range includes
// results that overflow.
const std::vector<Domain> coshDomains {
    { "whole range", 30000, [] (Draw& d) { return d.uniform (-711.0, 711.0); } },
    { "small", 20000, [] (Draw& d) { return d.sign() * d.logUniform (0x1p-30, 16.0); } },
    { "Chebyshev", 10000, [] (Draw& d) { return d.uniform (0.0, 9.0); } },
};
// 1 - logUniform (2^-53, 1) runs from 1 - 2^-53, the largest double below 1, down to 0. This
// covers where acos has a square-root-like steepness near ±1.
const std::vector<Domain> acosDomains {
    { "whole range", 30000, [] (Draw& d) { return d.uniform (-1.0, 1.0); } },
    { "near ±1", 20000, [] (Draw& d) { return d.sign() * (1.0 - d.logUniform (0x1p-53, 1.0)); } },
    { "small", 10000, [] (Draw& d) { return d.sign() * d.logUniform (0x1p-60, 0.1); } },
};
// The lower end, 1 + 2^-52, is the next double after 1, where acosh is near 0.
const std::vector<Domain> acoshDomains {
    { "near 1", 30000, [] (Draw& d) { return 1.0 + d.logUniform (0x1p-52, 1.0); } },
    { "every binade", 20000, [] (Draw& d) { return d.logUniform (1.0, largest); } },
    { "Chebyshev", 10000, [] (Draw& d) { return d.uniform (1.0, 1.01); } },
};

// These wrappers give each std:: function one plain function pointer for Unary::library. Naming
// std::exp directly would be ambiguous among its overloads.
double libraryExp (double x) { return std::exp (x); }
double libraryLog (double x) { return std::log (x); }
double librarySin (double x) { return std::sin (x); }
double libraryCos (double x) { return std::cos (x); }
double libraryCosh (double x) { return std::cosh (x); }
double libraryAcos (double x) { return std::acos (x); }
double libraryAcosh (double x) { return std::acosh (x); }

// sin and cos share their domains. The order here decides only the order in which the instantiated
// tests run.
const std::vector<Unary> unaries {
    { "exp", CM::exp, libraryExp, mpfr_exp, Detail::estimateExp, Detail::preciseExp, expDomains },
    { "log", CM::log, libraryLog, mpfr_log, Detail::estimateLog, Detail::preciseLog, logDomains },
    { "sin", CM::sin, librarySin, mpfr_sin, Detail::estimateSin, Detail::preciseSin, sinCosDomains },
    { "cos", CM::cos, libraryCos, mpfr_cos, Detail::estimateCos, Detail::preciseCos, sinCosDomains },
    { "cosh", CM::cosh, libraryCosh, mpfr_cosh, Detail::estimateCosh, Detail::preciseCosh, coshDomains },
    { "acos", CM::acos, libraryAcos, mpfr_acos, Detail::estimateAcos, Detail::preciseAcos, acosDomains },
    { "acosh", CM::acosh, libraryAcosh, mpfr_acosh, Detail::estimateAcosh, Detail::preciseAcosh, acoshDomains },
};

// A parameterized fixture: every test below runs once per entry of unaries.
class CorrectMathRandom : public ::testing::TestWithParam<Unary>
{
};

TEST_P (CorrectMathRandom, EveryArgumentRoundsAsMpfr)
{
    const Unary& f = GetParam();
    // The seed is the same for every function, so each function sees the same sequence of
    // generator outputs mapped through its own domains.
    Draw draw (20240601);
    int arguments = 0, libraryDiffers = 0, precise = 0, failures = 0;
    double worstShare = 0.0;
    for (const auto& domain : f.domains)
    {
        for (int i = 0; i < domain.count; ++i)
        {
            const double x = domain.draw (draw);
            const double reference = correctlyRounded (f.mpfr, x);
            ++arguments;
            // Short-circuit evaluation increments failures only for a wrong result. Only the first
            // ten are reported, to keep the log short, while the full count is still checked after
            // the loop.
            if (! sameResult (f.ours (x), reference) && ++failures <= 10)
                ADD_FAILURE() << f.name << " (" << std::hexfloat << x << ") = " << f.ours (x) << ", MPFR " << reference << " (" << domain.name << ")";
            // A difference from the C library is only counted for the report, never failed.
            if (! sameResult (f.library (x), reference))
                ++libraryDiffers;

            const Detail::Estimate e = f.estimate (x);
            double rounded = 0.0;
            // A false return means the fast path could not decide the rounding and the precise
            // path takes over. The count shows how often that happens.
            if (! Detail::roundEstimate (e, rounded))
                ++precise;
            // Only every fourth argument is measured, since each shareOfBound costs another
            // 400-bit MPFR evaluation. Invalid estimates are skipped, and so is a zero bound,
            // which would divide by zero.
            if (e.valid && e.bound > 0.0 && i % 4 == 0)
                worstShare = std::max (worstShare, shareOfBound (e, f.mpfr, x));
        }
    }
    EXPECT_EQ (failures, 0);
    // If nothing was measured, worstShare stays 0 and the message would show log2 of 0, minus
    // infinity.
    EXPECT_LE (worstShare, estimateMargin) << "the fast path's error comes within 2^" << std::log2 (worstShare) << " of its bound";
    std::printf ("%s: %d random arguments, the C library rounds %d differently from MPFR; %d left to the precise path; "
                 "the fast path's error at most 2^%.1f of its bound\n",
                 f.name, arguments, libraryDiffers, precise, std::log2 (worstShare));
}

// This test calls the precise path directly, bypassing the fast path. Its rounding is checked even
// on arguments the fast path would have decided itself.
TEST_P (CorrectMathRandom, ThePrecisePathAloneRoundsAsMpfr)
{
    const Unary& f = GetParam();
    constexpr int perDomain = 300;
    // The seed differs from the test above, so the precise path gets arguments of its own.
    Draw draw (7);
    for (const auto& domain : f.domains)
    {
        for (int i = 0; i < perDomain; ++i)
        {
            const double x = domain.draw (draw);
            // log of exactly 1, whose result is 0, is left out here. The "near 1" domain can
            // produce it when 1 plus a tiny draw rounds to 1. CM::log (1.0) is still checked as a
            // special value below.
            if (f.estimate == Detail::estimateLog && x == 1.0)
                continue;
            // ASSERT stops this function's test at its first wrong result, since later ones would
            // add little.
            ASSERT_PRED2 (sameResult, f.precise (x), correctlyRounded (f.mpfr, x)) << f.name << " (" << std::hexfloat << x << ")";
        }
    }
}

// The generator names each instance after its function, for example
// Functions/CorrectMathRandom.EveryArgumentRoundsAsMpfr/exp. That requires every name to be
// letters or digits only, as all of them are.
INSTANTIATE_TEST_SUITE_P (Functions, CorrectMathRandom, ::testing::ValuesIn (unaries),
                          [] (const ::testing::TestParamInfo<Unary>& p) { return std::string (p.param.name); });

// A linear search over unaries. An unknown name throws, and gtest reports that as a failure of the
// calling test.
const Unary& unary (const std::string& name)
{
    for (const auto& f : unaries)
        if (name == f.name)
            return f;
    throw std::invalid_argument (name);
}

// Special values and domain errors as IEEE 754, the C library and MPFR have them; the edges of
// overflow and underflow, subnormals and exact halfway points as MPFR rounds them.
TEST (CorrectMath, SpecialValuesAndEdges)
{
    // Special values must match MPFR both in our functions and in the C library, since their
    // results are fixed by IEEE 754. Edges are required only of ours.
    const struct
    {
        const char* function;
        std::vector<double> special, edges;
    } cases[] = {
        { "exp", { notANumber, infinity, -infinity, 0.0, -0.0, 710.0, -746.0, largest, -largest }, { smallestSubnormal, -smallestSubnormal, 0x1p-54, -0x1p-54, 0x1p-53, 709.782712893384, 709.7827128933841, -708.3964185322641, -708.4, -745.1332191019411, -745.1332191019412, -745.2 } },
        { "log", { notANumber, infinity, -infinity, 0.0, -0.0, -1.0, -smallestSubnormal, 1.0 }, { 2.0, 0.5, smallestSubnormal, 0x1p-1022, largest, 0x1.0000000000001p0, 0x1.fffffffffffffp-1, 10.0 } },
        { "sin", { notANumber, infinity, -infinity, 0.0, -0.0 }, { smallestSubnormal, -smallestSubnormal, 0x1p-27, 0x1.fffffffffffffp-28, 0x1p-26, 0x1.921fb54442d18p+0, 0x1.921fb54442d18p+1, 0x1.921fb54442d18p+2, 1.0e6, 1.0000000000000002e6, 1.0e22, largest, -largest } },
        { "cos", { notANumber, infinity, -infinity, 0.0, -0.0 }, { smallestSubnormal, 0x1p-27, 0x1.fffffffffffffp-28, 0x1p-26, 0x1.921fb54442d18p+0, 0x1.921fb54442d18p+1, 1.0e6, 1.0e22, largest, -largest } },
        { "cosh", { notANumber, infinity, -infinity, 0.0, -0.0, 711.0, largest, -largest }, { smallestSubnormal, 0x1p-26, 710.4758600739439, 710.475860073944, -710.4758600739439, 710.9 } },
        { "acos", { notANumber, infinity, -infinity, 1.0, 0x1.0000000000001p0, -0x1.0000000000001p0, 2.0 }, { 0.0, -0.0, -1.0, 0x1.fffffffffffffp-1, -0x1.fffffffffffffp-1, 0.5, -0.5, smallestSubnormal } },
        { "acosh", { notANumber, infinity, -infinity, 0.0, 1.0, 0x1.fffffffffffffp-1, -1.0 }, { 0x1.0000000000001p0, 2.0, 0x1p28, 0x1.fffffffffffffp27, 0x1p60, largest } },
    };
    for (const auto& c : cases)
    {
        // Each case's function string must be one of the names in unaries, or the lookup throws.
        const Unary& f = unary (c.function);
        for (const double x : c.special)
        {
            const double reference = correctlyRounded (f.mpfr, x);
            EXPECT_PRED2 (sameResult, f.ours (x), reference) << c.function << " (" << std::hexfloat << x << ")";
            EXPECT_PRED2 (sameResult, f.library (x), reference) << "the C library's " << c.function << " (" << std::hexfloat << x << ")";
        }
        for (const double x : c.edges)
            EXPECT_PRED2 (sameResult, f.ours (x), correctlyRounded (f.mpfr, x)) << c.function << " (" << std::hexfloat << x << ")";
    }
}

// C99's Annex F for pow (as the C library and MPFR have it), and results that are doubles or
// midpoints between two doubles exactly, which the precise path finds before its loop (the loop
// could not decide them).
TEST (CorrectMath, PowSpecialAndExactCases)
{
    // As with the unary functions, the Annex F cases are demanded of std::pow too. The exact cases
    // below are demanded only of CM::pow.
    const struct
    {
        double x, y;
    } special[] = {
        { notANumber, 0.0 },
        { 1.0, notANumber },
        { notANumber, 1.0 },
        { 2.0, notANumber },
        { 0.0, -3.0 },
        { -0.0, -3.0 },
        { 0.0, -2.0 },
        { -0.0, -2.5 },
        { 0.0, -infinity },
        { 0.0, 3.0 },
        { -0.0, 3.0 },
        { -0.0, 2.0 },
        { -0.0, 0.5 },
        { -1.0, infinity },
        { -1.0, -infinity },
        { 0.5, -infinity },
        { 2.0, -infinity },
        { 0.5, infinity },
        { 2.0, infinity },
        { -infinity, -3.0 },
        { -infinity, -2.0 },
        { -infinity, 3.0 },
        { -infinity, 2.5 },
        { infinity, -1.0 },
        { infinity, 1.0 },
        { -2.0, 0.5 },
        { -1.0, 3.0 },
        { -1.0, 4.0 },
        { -1.0, 1.0e300 },
        { 10.0, 400.0 },
        { 10.0, -400.0 },
        { 3.0, 0x1p70 },
        { -3.0, 0x1p70 },
        { largest, 2.0 },
        { smallestSubnormal, -1.0 },
    };
    for (const auto& c : special)
    {
        const double reference = correctlyRoundedPow (c.x, c.y);
        EXPECT_PRED2 (sameResult, CM::pow (c.x, c.y), reference) << "pow (" << std::hexfloat << c.x << ", " << c.y << ")";
        EXPECT_PRED2 (sameResult, std::pow (c.x, c.y), reference) << "the C library's pow (" << std::hexfloat << c.x << ", " << c.y << ")";
    }

    const struct
    {
        double x, y;
    } exact[] = {
        // integers, powers of two, roots
        { 10.0, 22.0 },
        { 10.0, 23.0 },
        { 3.0, 33.0 },
        { 9.0, 0.5 },
        { 6561.0, 0.25 },
        { 4.0, -0.5 },
        { 1.5, 2.0 },
        { 2.0, 1023.0 },
        { 2.0, 1024.0 },
        { 2.0, -1074.0 },
        { 0x1p-537, 2.0 },
        { 0.25, 0.5 },
        { -2.0, -3.0 },
        { -3.0, 33.0 },
        { 8.0, 1.0 / 3.0 },
        { 0x1.0000000000001p0, 2.0 },
        // midpoints: ties to even, in the normal and the subnormal range
        { 3.0, 34.0 },
        { 5.0, 23.0 },
        { 7.0, 19.0 },
        { -5.0, 23.0 },
        { 2.0, -1075.0 },
        { 0.5, 1075.0 },
        { 0x1.8p-214, 5.0 },
        // huge exponents, the smallest subnormal's root
        { 0x1.0000000000001p0, 1.0e300 },
        { 0x1.fffffffffffffp-1, 1.0e300 },
        { smallestSubnormal, 0.5 },
        // the side lobes the oversampling filters are designed with: Oversampling.cpp writes it out
        { 10.0, 72.0 / 20.0 },
    };
    for (const auto& c : exact)
        EXPECT_PRED2 (sameResult, CM::pow (c.x, c.y), correctlyRoundedPow (c.x, c.y)) << "pow (" << std::hexfloat << c.x << ", " << c.y << ")";
    // The same result is pinned as a decimal literal, independent of MPFR: 10^3.6 ≈ 3981.07, the
    // value Oversampling.cpp writes out.
    EXPECT_EQ (CM::pow (10.0, 72.0 / 20.0), 3981.0717055349733);
}

TEST (CorrectMath, PowOfRandomArgumentsRoundsAsMpfr)
{
    const struct
    {
        const char* name;
        int count;
        std::function<std::pair<double, double> (Draw&)> draw;
    } domains[] = {
        { "whole range", 20000, [] (Draw& d) {
             const double x = d.logUniform (0x1p-1000, 0x1p1000);
             // y is scaled by 1/|ln x| so that y · ln x lies in [-746, 746] and x^y stays near the
             // double range instead of nearly always overflowing. For example, x = 2^10 has ln x ≈
             // 6.93, so |y| ≤ 107.6 and x^y lies within 2^±1076.
             return std::make_pair (x, d.uniform (-746.0, 746.0) / std::abs (std::log (x))); } },
        { "decibels", 20000, [] (Draw& d) { return std::make_pair (10.0, d.uniform (-96.0, 48.0) / 20.0); } },
        { "negative bases", 5000, [] (Draw& d) { return std::make_pair (-d.logUniform (0.01, 100.0), std::round (d.uniform (-100.0, 100.0))); } },
        { "near 1", 5000, [] (Draw& d) { return std::make_pair (1.0 + d.sign() * d.logUniform (0x1p-52, 0.01), d.sign() * d.logUniform (1.0, 1.0e15)); } },
        { "any", 5000, [] (Draw& d) { return std::make_pair (d.sign() * d.anyPositive(), d.sign() * d.anyPositive()); } },
    };
    Draw draw (20240602);
    int arguments = 0, libraryDiffers = 0, failures = 0, precise = 0;
    for (const auto& domain : domains)
    {
        for (int i = 0; i < domain.count; ++i)
        {
            const auto [x, y] = domain.draw (draw);
            const double reference = correctlyRoundedPow (x, y);
            ++arguments;
            if (! sameResult (CM::pow (x, y), reference) && ++failures <= 10)
                ADD_FAILURE() << "pow (" << std::hexfloat << x << ", " << y << ") = " << CM::pow (x, y) << ", MPFR " << reference << " (" << domain.name << ")";
            if (! sameResult (std::pow (x, y), reference))
                ++libraryDiffers;
            double rounded = 0.0;
            // The precise-path count covers only x > 0, x ≠ 1, finite x and finite nonzero y.
            // Short-circuit evaluation keeps every other argument from reaching estimatePow.
            if (x > 0.0 && x != 1.0 && std::isfinite (x) && std::isfinite (y) && y != 0.0 && ! Detail::roundEstimate (Detail::estimatePow (x, y), rounded))
                ++precise;
        }
    }
    EXPECT_EQ (failures, 0);
    std::printf ("pow: %d random arguments, the C library rounds %d differently from MPFR; %d left to the precise path\n", arguments, libraryDiffers, precise);
}

// Arguments known to be hard to round (from the published worst-case searches): the fast path
// must give them to the precise one, which must round them right.
TEST (CorrectMath, HardCasesNeedThePrecisePathAndRoundAsMpfr)
{
    // Each argument must both make roundEstimate fail and still come out right through CM's
    // function. This proves the fast path defers these cases instead of rounding them wrongly.
    const struct
    {
        const char* function;
        std::vector<double> arguments;
    } cases[] = {
        { "exp", { 0x1.00d48a707b93ep-1, 0x1.0303c5638675fp-1, 0x1.06dbea5b3ec8cp-1, 0x1.0133cf37485cfp+0, 0x1.034b7c73cd59cp+0 } },
        { "log", { 0x1.bbfff9457d5c3p+0, 0x1.c19bdd1656c31p+0, 0x1.1f1f3da2014bbp+1, 0x1.dd40c880d5893p+0, 0x1.f003daa798b71p+0 } },
        { "sin", { 0x1.005023d32fee5p+1, 0x1.00874a5f9fc33p-13, 0x1.0192deafac33fp+0, 0x1.04394261cffa6p-1, 0x1.043e268ba402ap+1 } },
        { "cosh", { 0x1.003c1d82e8bb4p+0, 0x1.013065f3561b2p+4, 0x1.0394eedca82eap+1, 0x1.03fdf3603656dp+5, 0x1.04ab02ec6b6ap+5 } },
    };
    for (const auto& c : cases)
    {
        const Unary& f = unary (c.function);
        for (const double x : c.arguments)
        {
            double rounded = 0.0;
            EXPECT_FALSE (Detail::roundEstimate (f.estimate (x), rounded)) << c.function << " (" << std::hexfloat << x << ")";
            EXPECT_PRED2 (sameResult, f.ours (x), correctlyRounded (f.mpfr, x)) << c.function << " (" << std::hexfloat << x << ")";
        }
    }
}

// Every entry of every table, as MPFR computes it again.
TEST (CorrectMath, TablesHoldWhatMpfrComputes)
{
    namespace T = Quill::DSP::CorrectMathTables;
    // Flattens a table of double-doubles into hi, lo pairs, the layout TableValues::doubles uses.
    const auto flat = [] (const auto& table) {
        std::vector<double> values;
        for (const auto& entry : table)
        {
            values.push_back (entry.hi);
            values.push_back (entry.lo);
        }
        return values;
    };
    // Copies a plain array of doubles into a vector so both kinds of table compare alike.
    const auto plain = [] (const auto& table) { return std::vector<double> (std::begin (table), std::end (table)); };
    // The order must match the order in which correctMathTableValues pushes its tables, since the
    // two are compared by index. The name check below catches any mismatch.
    const struct
    {
        const char* name;
        std::vector<double> doubles;
        std::vector<std::uint32_t> words;
    } committed[] = {
        { "expTable", flat (T::expTable), {} },
        { "ln2Over64Parts", plain (T::ln2Over64Parts), {} },
        { "logTable", flat (T::logTable), {} },
        { "ln2Parts", plain (T::ln2Parts), {} },
        { "sinTable", flat (T::sinTable), {} },
        { "cosTable", flat (T::cosTable), {} },
        { "piOverTwoParts", plain (T::piOverTwoParts), {} },
        { "atanTable", flat (T::atanTable), {} },
        { "piDoubleDouble", { T::piDoubleDouble.hi, T::piDoubleDouble.lo }, {} },
        { "reciprocal", flat (T::reciprocal), {} },
        { "inverseFactorial", flat (T::inverseFactorial), {} },
        { "ln2Words", {}, std::vector<std::uint32_t> (std::begin (T::ln2Words), std::end (T::ln2Words)) },
        { "piOverFourWords", {}, std::vector<std::uint32_t> (std::begin (T::piOverFourWords), std::end (T::piOverFourWords)) },
        { "twoOverPiWords", {}, std::vector<std::uint32_t> (std::begin (T::twoOverPiWords), std::end (T::twoOverPiWords)) },
    };
    const auto expected = correctMathTableValues();
    // ASSERT ends the test when the table counts differ, so the indexing into committed below
    // stays in range.
    ASSERT_EQ (expected.size(), std::size (committed));
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        ASSERT_EQ (expected[i].name, committed[i].name);
        // Likewise, a size mismatch ends the test before the entry loop could read past either
        // vector.
        ASSERT_EQ (expected[i].doubles.size(), committed[i].doubles.size()) << expected[i].name;
        for (std::size_t j = 0; j < expected[i].doubles.size(); ++j)
            EXPECT_PRED2 (sameResult, committed[i].doubles[j], expected[i].doubles[j]) << expected[i].name << " entry " << j;
        // Word tables compare as whole vectors. For double tables both sides are empty and compare
        // equal.
        EXPECT_EQ (committed[i].words, expected[i].words) << expected[i].name;
    }
}

} // namespace
