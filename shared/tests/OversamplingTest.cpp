/*
 * Checks the oversampling design: the factor chosen for each sample rate, the interpolation and
 * decimation taps that designOversamplingFilters writes, the Dolph-Chebyshev window itself, and
 * the peak gain a PolyphaseInterpolator reports after design. Taps are compared with referenceTap,
 * which rebuilds the windowed sinc in long double. Entry up[p][j] is checked as tap factor * j + p
 * of that prototype.
 */
#include "shared/dsp/Oversampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace DSP = Quill::DSP;

namespace
{
struct Filters
{
    // Row p holds prototype taps p, p + factor, p + 2 * factor and so on; only the first factor
    // rows are read here.
    double up[DSP::maxOversamplingFactor][DSP::interpolationTaps];
    double down[DSP::maxDecimationTaps];

    explicit Filters (int factor) { DSP::designOversamplingFilters (factor, up, down); }
};

// Sinc times Dolph-Chebyshev window, written out again in long double.
long double referenceTap (int factor, int n, bool interpolation)
{
    const long double pi = 3.14159265358979323846264338327950288L;
    const int order = 32 * factor;
    const int half = order / 2;
    // With a cutoff of π, the sinc is zero at every integer offset except the centre, so factor 1
    // reduces to a delay of half = 16.
    const long double cutoff = factor == 1 ? pi : 0.95L * pi / factor;
    const long double x = cutoff * (n - half);
    const long double s = n == half ? 1.0L : std::sin (x) / x;

    // r is the main-lobe to side-lobe ratio for 72 dB, about 3981.
    const long double r = std::pow (10.0L, 72.0L / 20.0L);
    const long double x0 = std::cosh (std::acosh (r) / order);
    long double weighted = 0.0L, total = 0.0L;
    for (int k = 1; k <= half; ++k)
    {
        const long double arg = x0 * std::cos (k * pi / (order + 1));
        const long double d = std::abs (arg) <= 1.0L ? std::cos (order * std::acos (arg)) : std::cosh (order * std::acosh (arg));
        weighted += d * std::cos (2.0L * pi * k * (n - half) / (order + 1));
        total += d;
    }
    // At n = half every cosine is 1, so weighted equals total and the window is exactly 1 at the
    // centre.
    const long double w = (1.0L + 2.0L / r * weighted) / (1.0L + 2.0L / r * total);
    // Interpolation taps carry an extra factor because zero-stuffing divides the level by the
    // factor; spread over factor phases, each row then sums to about one.
    const long double gain = interpolation ? factor * cutoff / pi : cutoff / pi;
    return gain * s * w;
}
} // namespace

TEST (Oversampling, FactorFollowsTheSampleRate)
{
    const struct
    {
        double rate;
        int factor;
    } cases[] = {
        { 44100.0, 4 },
        { 48000.0, 4 },
        { 49999.99, 4 },
        { 50000.0, 2 },
        { 88200.0, 2 },
        { 96000.0, 2 },
        { 100000.0, 1 },
        { 176400.0, 1 },
        { 192000.0, 1 },
        { 384000.0, 1 },
    };
    // Rates below 50 kHz get 4, rates below 100 kHz get 2, and anything from 100 kHz up gets 1;
    // 49999.99 and 50000 sit on either side of the first boundary.
    for (const auto& c : cases)
        EXPECT_EQ (DSP::oversamplingFactorFor (c.rate), c.factor) << c.rate;
}

TEST (Oversampling, FactorOneIsAPureDelayOfSixteen)
{
    const Filters f (1);
    for (int j = 0; j < DSP::interpolationTaps; ++j)
    {
        EXPECT_EQ (f.up[0][j], j == 16 ? 1.0 : 0.0) << j;
        EXPECT_EQ (f.down[j], j == 16 ? 1.0 : 0.0) << j;
    }
}

TEST (Oversampling, RowsAndDecimatorSumToAboutOne)
{
    for (const int factor : { 2, 4 })
    {
        const Filters f (factor);
        for (int p = 0; p < factor; ++p)
            EXPECT_NEAR (std::accumulate (f.up[p], f.up[p] + DSP::interpolationTaps, 0.0), 1.0, 2.0e-3) << "phase " << p;
        // The decimator has 32 * factor + 1 taps, for example 129 for factor 4, and the rest of
        // the array must be zero.
        EXPECT_NEAR (std::accumulate (f.down, f.down + 32 * factor + 1, 0.0), 1.0, 2.0e-3);
        for (int n = 32 * factor + 1; n < DSP::maxDecimationTaps; ++n)
            EXPECT_EQ (f.down[n], 0.0);
    }
}

// The idle path bounds every interpolated value by the window's largest magnitude times this.
TEST (Oversampling, PeakGainBoundsEveryPhaseOnItsWorstWindow)
{
    for (const int factor : { 1, 2, 4 })
    {
        const Filters f (factor);
        DSP::PolyphaseInterpolator interpolator;
        interpolator.design (factor, f.up);
        double worst = 0.0;
        for (int p = 0; p < factor; ++p)
        {
            double window[DSP::interpolationTaps];
            for (int j = 0; j < DSP::interpolationTaps; ++j)
                window[DSP::interpolationTaps - 1 - j] = f.up[p][j] < 0.0 ? -1.0 : 1.0;
            double phases[DSP::maxOversamplingFactor] {};
            interpolator.interpolate (window + DSP::interpolationTaps - 1, phases);
            worst = std::max (worst, std::abs (phases[p]));
        }
        EXPECT_NEAR (interpolator.peakGain(), worst, 1.0e-12) << factor;
        EXPECT_GE (interpolator.peakGain(), 1.0) << factor;
    }
}

TEST (Oversampling, PrototypeIsSymmetricAboutItsCentre)
{
    for (const int factor : { 1, 2, 4 })
    {
        const Filters f (factor);
        const int order = 32 * factor;
        for (int n = 0; n <= order; ++n)
            EXPECT_EQ (f.down[n], f.down[order - n]) << "factor " << factor << " tap " << n;
        EXPECT_EQ (DSP::dolphChebyshevWindow (order, order / 2), 1.0);
    }
}

TEST (Oversampling, TapsMatchAnIndependentComputation)
{
    for (const int factor : { 2, 4 })
    {
        const Filters f (factor);
        for (const int n : { 0, 1, 7, 16 * factor - 1, 16 * factor, 16 * factor + 3, 32 * factor })
            EXPECT_NEAR (f.down[n], (double) referenceTap (factor, n, false), 1.0e-13) << "factor " << factor << " tap " << n;

        for (int p = 0; p < factor; ++p)
            for (const int j : { 0, 5, 16, 31, 32 })
            {
                const int n = factor * j + p;
                // Indices past the order, such as 4 * 32 + 3 = 131 for factor 4, lie beyond the
                // prototype, so the expected tap is zero.
                const double expected = n > 32 * factor ? 0.0 : (double) referenceTap (factor, n, true);
                EXPECT_NEAR (f.up[p][j], expected, 1.0e-13) << "factor " << factor << " phase " << p << " tap " << j;
            }
    }
}

TEST (Oversampling, WindowFallsToTheSideLobeLevelAtItsEnds)
{
    // 72 dB side lobes put the end points of a long window far below the centre.
    for (const int order : { 64, 128 })
    {
        EXPECT_LT (DSP::dolphChebyshevWindow (order, 0), 0.01);
        EXPECT_GT (DSP::dolphChebyshevWindow (order, 0), 0.0);
        // Indices outside 0 to order fall outside the window and give 0.
        EXPECT_EQ (DSP::dolphChebyshevWindow (order, -1), 0.0);
        EXPECT_EQ (DSP::dolphChebyshevWindow (order, order + 1), 0.0);
    }
}
