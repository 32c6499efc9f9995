#pragma once

#include "CircularBuffer.h"
#include "Numeric.h"
#include "Oversampling.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Quill::DSP
{

// The polyphase interpolator with the base-rate history it reads, one window per channel. Two
// channels without oversampling keep their windows side by side instead, so that one sum
// serves both.
class Upsampler
{
public:
    Upsampler() : history (std::make_unique<CircularBuffer>()) {}

    // The only call that allocates, and so the only one that may throw.
    void prepare (int factor, int channels, const double (&coefficients)[maxOversamplingFactor][interpolationTaps])
    {
        CircularBuffer::realloc (history, channels, interpolationTaps);
        filter.design (factor, coefficients);
        numChannels = channels;
        pair = channels == 2 && factor == 1;
        peak = filter.peakGain();
    }

    void reset() noexcept
    {
        history->clear();
        std::fill (std::begin (pairWindow), std::end (pairWindow), Vec2 { 0.0, 0.0 });
        pairPosition = 0;
    }

    bool usesPairHistory() const noexcept { return pair; }

    // No phase's output exceeds the largest input in its window by more than this factor.
    double peakGain() const noexcept { return peak; }

    // One channel's newest input, then all its phases, which moves its window on.
    void write (int channel, double x) noexcept { history->write (channel, x); }
    void interpolate (int channel, double* phases) noexcept
    {
        filter.interpolate (history->newest (channel), phases);
        history->advance (channel);
    }

    // The newest input of two channels from `first` on: into the pair's windows if they are
    // kept side by side, else into each channel's own.
    void write (int first, Vec2 x) noexcept
    {
        if (pair)
        {
            writePair (x);
            return;
        }
        write (first, x[0]);
        write (first + 1, x[1]);
    }

    // Once every channel's newest input is written: each channel's phases into its row of
    // `phases` (from the pair's windows, the first phase of both), which moves the windows on.
    template <typename PhaseRows>
    void interpolate (PhaseRows& phases) noexcept
    {
        if (pair)
        {
            const Vec2 sum = interpolatePair();
            phases[0][0] = sum[0];
            phases[1][0] = sum[1];
            return;
        }
        for (int ch = 0; ch < numChannels; ++ch)
            interpolate (ch, phases[(std::size_t) ch].data());
    }

    // Both channels' newest input, then the first phase of both (written twice, so that every
    // tap window reads straight through).
    void writePair (Vec2 x) noexcept
    {
        pairWindow[pairPosition] = x;
        pairWindow[pairPosition + interpolationTaps] = x;
    }
    Vec2 interpolatePair() noexcept
    {
        const Vec2 sum = filter.firstPhaseOfPair (pairWindow + pairPosition + interpolationTaps);
        if (++pairPosition == interpolationTaps)
            pairPosition = 0;
        return sum;
    }

    // One sample of every channel into the windows, without interpolating it.
    void push (const double* x) noexcept
    {
        if (pair)
        {
            writePair (Vec2 { x[0], x[1] });
            if (++pairPosition == interpolationTaps)
                pairPosition = 0;
            return;
        }
        for (int ch = 0; ch < numChannels; ++ch)
        {
            history->write (ch, x[ch]);
            history->advance (ch);
        }
    }

    // While every window holds one value throughout: as `samples` pushes of that value.
    void skip (int samples) noexcept
    {
        if (pair)
            pairPosition = (pairPosition + samples) % interpolationTaps;
        else
            for (int ch = 0; ch < numChannels; ++ch)
                history->advance (ch, samples);
    }

    // Whether one more sample of `values` (one per channel) leaves every window as it is: each
    // holds nothing but its channel's value, bit for bit.
    bool rests (const double* values) const noexcept
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto same = [value = values[ch]] (double x) { return sameBits (x, value); };
            if (pair)
            {
                if (! std::all_of (std::begin (pairWindow), std::end (pairWindow), [&] (const Vec2& v) { return same (v[ch]); }))
                    return false;
                continue;
            }
            const double* window = history->getChannelData (ch);
            if (! std::all_of (window, window + history->getSize(), same))
                return false;
        }
        return true;
    }

    // The largest magnitude any window holds (NaN if one holds NaN).
    double largestHeld() const noexcept
    {
        double largest = 0.0;
        const auto take = [&largest] (double x) { largest = largerMagnitude (largest, x); };
        if (pair)
            for (const Vec2& v : pairWindow)
            {
                take (v[0]);
                take (v[1]);
            }
        else
            for (int ch = 0; ch < numChannels; ++ch)
                std::for_each (history->getChannelData (ch), history->getChannelData (ch) + history->getSize(), take);
        return largest;
    }

private:
    PolyphaseInterpolator filter;
    std::unique_ptr<CircularBuffer> history;
    Vec2 pairWindow[2 * interpolationTaps] {};
    int pairPosition = 0;
    int numChannels = 0;
    bool pair = false;
    double peak = 0.0;
};

} // namespace Quill::DSP
