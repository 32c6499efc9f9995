/*
 * Checks the biquad coefficient designers against their formulas recomputed in long double, and
 * then against the frequency response those coefficients give. Each designer runs over a table of
 * corner and sample-rate pairs. expectClose compares all five coefficients, and magnitudeAt
 * evaluates the transfer function on the unit circle, so a set that is close in value must also
 * give the right gain.
 */
#include "shared/dsp/Filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using Quill::CoefficientSet;
namespace DSP = Quill::DSP;

namespace
{
// The textbook formulas again, in long double, as an independent reference.
struct Reference
{
    long double b0, b1, a1, b2, a2;
};

Reference firstOrderHighPassReference (long double f, long double rate)
{
    const long double w = 2.0L * 3.14159265358979323846264338327950288L * f / rate;
    const long double a0 = 1.0L + std::sin (w) + std::cos (w);
    // b1 is the exact negation of b0, so b0 + b1 is zero and the response at DC vanishes.
    return { (1.0L + std::cos (w)) / a0, -(1.0L + std::cos (w)) / a0, (std::sin (w) - 1.0L - std::cos (w)) / a0, 0.0L, 0.0L };
}

Reference secondOrderReference (long double f, long double rate, long double twoQ, bool highPass)
{
    const long double w = 2.0L * 3.14159265358979323846264338327950288L * f / rate;
    const long double alpha = std::sin (w) / twoQ;
    const long double a0 = 1.0L + alpha;
    const long double c = std::cos (w);
    const long double b0 = (highPass ? (1.0L + c) : (1.0L - c)) / 2.0L / a0;
    const long double b1 = (highPass ? -(1.0L + c) : (1.0L - c)) / a0;
    // b2 equals b0 for both shapes, and the tests check this bit for bit.
    return { b0, b1, -2.0L * c / a0, b0, (1.0L - alpha) / a0 };
}

void expectClose (const CoefficientSet& c, const Reference& r)
{
    // The bound is relative once a coefficient exceeds 1 in magnitude and absolute below that, so
    // near-zero coefficients at very low corners are not held to a relative bound they cannot
    // meet.
    const double tolerance = 1.0e-14;
    EXPECT_NEAR (c.b0, (double) r.b0, tolerance * std::max (1.0, std::abs ((double) r.b0)));
    EXPECT_NEAR (c.b1, (double) r.b1, tolerance * std::max (1.0, std::abs ((double) r.b1)));
    EXPECT_NEAR (c.a1, (double) r.a1, tolerance * std::max (1.0, std::abs ((double) r.a1)));
    EXPECT_NEAR (c.b2, (double) r.b2, tolerance * std::max (1.0, std::abs ((double) r.b2)));
    EXPECT_NEAR (c.a2, (double) r.a2, tolerance * std::max (1.0, std::abs ((double) r.a2)));
}

double magnitudeAt (const CoefficientSet& c, double f, double rate)
{
    // z holds e^(-j 2π f / rate), the z^-1 of the unit circle, so the denominator 1 + a1 z + a2 z²
    // takes the a coefficients with the sign they have in that sum.
    const std::complex<double> z = std::polar (1.0, -2.0 * M_PI * f / rate);
    const auto numerator = c.b0 + c.b1 * z + c.b2 * z * z;
    const auto denominator = 1.0 + c.a1 * z + c.a2 * z * z;
    return std::abs (numerator / denominator);
}

struct Corner
{
    double frequency;
    double rate;
};

// Corners run from under 1 Hz up to about 20 kHz at several sample rates, with non-round
// frequencies among them.
const Corner corners[] = {
    { 3.4, 176400.0 },
    { 0.7234315595086153, 192000.0 },
    { 32.88325270493706, 88200.0 },
    { 20.0, 176400.0 },
    { 1000.0, 48000.0 },
    { 12000.0, 192000.0 },
    { 19999.99999999998, 176400.0 },
    { 2.0, 44100.0 },
};
} // namespace

TEST (Filters, FirstOrderHighPassMatchesItsFormula)
{
    for (const auto& corner : corners)
    {
        SCOPED_TRACE (corner.frequency);
        const auto c = DSP::firstOrderHighPass (corner.frequency, corner.rate);
        expectClose (c, firstOrderHighPassReference (corner.frequency, corner.rate));
        EXPECT_EQ (c.b2, 0.0);
        EXPECT_EQ (c.a2, 0.0);
        // Exact equality, so b1 must come out as the exact negation of b0 rather than a separately
        // rounded value.
        EXPECT_EQ (c.b0, -c.b1) << "no response at DC";
        EXPECT_NEAR (magnitudeAt (c, corner.frequency, corner.rate), M_SQRT1_2, 1.0e-9) << "-3 dB at the corner";
    }
}

TEST (Filters, SecondOrderSectionsMatchTheirFormulas)
{
    for (const double twoQ : { 1.4142135623730951, 0.9 })
    {
        for (const auto& corner : corners)
        {
            SCOPED_TRACE (corner.frequency);
            const auto hp = DSP::secondOrderHighPass (corner.frequency, corner.rate, twoQ);
            const auto lp = DSP::secondOrderLowPass (corner.frequency, corner.rate, twoQ);
            expectClose (hp, secondOrderReference (corner.frequency, corner.rate, twoQ, true));
            expectClose (lp, secondOrderReference (corner.frequency, corner.rate, twoQ, false));
            EXPECT_EQ (hp.b0, hp.b2);
            EXPECT_EQ (lp.b0, lp.b2);

            // At its corner a second-order section's gain equals Q.
            EXPECT_NEAR (magnitudeAt (hp, corner.frequency, corner.rate), twoQ / 2.0, 1.0e-6);
            EXPECT_NEAR (magnitudeAt (lp, corner.frequency, corner.rate), twoQ / 2.0, 1.0e-6);
        }
    }
}

TEST (Filters, LowPassHasUnityGainAtDcAndHighPassNone)
{
    const auto lp = DSP::secondOrderLowPass (2.0, 48000.0, 0.9);
    // At DC z is 1, so the gain is the sum of the b coefficients over one plus the sum of the a
    // coefficients; the 2 Hz corner at 48 kHz makes that denominator small, so rounding shows in
    // the quotient.
    EXPECT_NEAR ((lp.b0 + lp.b1 + lp.b2) / (1.0 + lp.a1 + lp.a2), 1.0, 1.0e-6);
    const auto hp = DSP::secondOrderHighPass (20.0, 192000.0, 1.4142135623730951);
    EXPECT_NEAR (hp.b0 + hp.b1 + hp.b2, 0.0, 1.0e-15);
}
