#pragma once

#include "Lanes.h"

#include <algorithm>
#include <cmath>

namespace Quill::DSP
{

constexpr int maxOversamplingFactor = 4;

// Both filters span this many base-rate samples, and the pair delays by exactly that much.
constexpr int filterSpan = 32;
constexpr int interpolationTaps = filterSpan + 1;

// The decimator's taps, and so the oversampled history it keeps: one per oversampled sample
// of the span, plus the centre.
constexpr int decimationTaps (int factor) noexcept { return filterSpan * factor + 1; }
constexpr int maxDecimationTaps = decimationTaps (maxOversamplingFactor);

// 4x below 50 kHz, 2x below 100 kHz, none above: the tube stages always run near 176-200 kHz.
int oversamplingFactorFor (double sampleRate) noexcept;

// Windowed-sinc pair for the given factor: a 33-tap polyphase interpolator (row = phase) and a
// decimator of decimationTaps (factor) taps. Both are centred so that the two together delay by
// exactly filterSpan base-rate samples. Unused entries are set to 0.
void designOversamplingFilters (int factor,
                                double upsampling[maxOversamplingFactor][interpolationTaps],
                                double downsampling[maxDecimationTaps]) noexcept;

// Dolph-Chebyshev window of order n (n + 1 points) with 72 dB side lobes, value at point index.
double dolphChebyshevWindow (int order, int index) noexcept;

// Polyphase interpolation: every base-rate sample gives `factor` phases, phase p standing for
// the instant p / factor of a sample period after it.
class PolyphaseInterpolator
{
public:
    void design (int newFactor, const double (&coefficients)[maxOversamplingFactor][interpolationTaps]) noexcept
    {
        factor = newFactor;
        for (int j = 0; j < interpolationTaps; ++j)
        {
            phasePairs[j][0] = Vec2 { coefficients[0][j], coefficients[1][j] };
            phasePairs[j][1] = Vec2 { coefficients[2][j], coefficients[3][j] };
            firstPhase[j] = splat<Vec2> (coefficients[0][j]);
        }
    }

    // All phases of one channel; newest[-j] is the sample j samples ago. Each phase keeps its
    // own sum, tap by tap in the order a single sum would take.
    void interpolate (const double* newest, double* phases) const noexcept
    {
        Vec2 low = { 0.0, 0.0 };
        if (factor <= 2)
        {
            for (int j = 0; j < interpolationTaps; ++j)
                low += phasePairs[j][0] * splat<Vec2> (newest[-j]);
            store (phases, low);
            return;
        }

        Vec2 high = { 0.0, 0.0 };
        for (int j = 0; j < interpolationTaps; ++j)
        {
            const Vec2 x = splat<Vec2> (newest[-j]);
            low += phasePairs[j][0] * x;
            high += phasePairs[j][1] * x;
        }
        store (phases, low);
        store (phases + 2, high);
    }

    // The largest sum of absolute taps over the phases: no phase's output exceeds the largest
    // input magnitude in its window by more than this factor (before rounding).
    double peakGain() const noexcept
    {
        double peak = 0.0;
        for (int p = 0; p < maxOversamplingFactor; ++p)
        {
            double sum = 0.0;
            for (int j = 0; j < interpolationTaps; ++j)
                sum += std::abs (phasePairs[j][p / 2][p % 2]);
            peak = std::max (peak, sum);
        }
        return peak;
    }

    // The first phase of two channels at once, from a history holding both side by side.
    Vec2 firstPhaseOfPair (const Vec2* newest) const noexcept
    {
        Vec2 sum = { 0.0, 0.0 };
        for (int j = 0; j < interpolationTaps; ++j)
            sum += firstPhase[j] * newest[-j];
        return sum;
    }

private:
    int factor = 1;
    Vec2 phasePairs[interpolationTaps][2] {};
    Vec2 firstPhase[interpolationTaps] {};
};

// The decimation filter over a window of oversampled rows (each row one instant, channels
// side by side). Lane is double for one channel or Vec2 for two neighbouring ones.
class Decimator
{
public:
    void design (int factor, const double (&coefficients)[maxDecimationTaps]) noexcept
    {
        taps = decimationTaps (factor);
        for (int c = 0; c < maxDecimationTaps; ++c)
        {
            single[c] = coefficients[c];
            pairs[c] = splat<Vec2> (coefficients[c]);
        }
    }

    int getTaps() const noexcept { return taps; }

    // The output whose newest input sits in row t - 1: tap 0 reads row t - taps (the oldest),
    // tap c row t - c.
    template <typename Lane, typename Rows>
    Lane decimate (const Rows& rows, int t, int column) const noexcept
    {
        Lane sum = splat<Lane> (0.0);
        sum += coefficient (0, sum) * load<Lane> (rows[(std::size_t) (t - taps)].data() + column);
        for (int c = 1; c < taps; ++c)
            sum += coefficient (c, sum) * load<Lane> (rows[(std::size_t) (t - c)].data() + column);
        return sum;
    }

    // What decimate() gives over a window holding `value` throughout, in the same order.
    double decimateConstant (double value) const noexcept
    {
        double sum = 0.0;
        sum += single[0] * value;
        for (int c = 1; c < taps; ++c)
            sum += single[c] * value;
        return sum;
    }

private:
    // Tap c's coefficient in the lanes of the second argument's type (its value is not read).
    double coefficient (int c, double) const noexcept { return single[c]; }
    Vec2 coefficient (int c, Vec2) const noexcept { return pairs[c]; }

    int taps = 1;
    double single[maxDecimationTaps] {};
    Vec2 pairs[maxDecimationTaps] {};
};

} // namespace Quill::DSP
