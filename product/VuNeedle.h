#pragma once

#include "../shared/dsp/Filters.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Quill
{

// The VU meter's mechanics: a 2 Hz second-order low-pass (Q 0.45, no overshoot) on the magnitude
// of the chosen reading, settling to 99 % in about 0.65 s at any rate.
class VuNeedle
{
public:
    enum Source
    {
        input = 0,
        gainReduction = 1,
        output = 2
    };

    // 1/√2: in GR mode the needle rests here and falls in proportion to the tube gain.
    static constexpr double gainReductionRest = 0.7071067811865476;
    static constexpr double cornerHertz = 2.0;
    static constexpr double twoQ = 0.9;

    void prepare (double sampleRate) noexcept
    {
        filter = DSP::secondOrderLowPass (std::min (cornerHertz, DSP::maxFilterFrequency (sampleRate)), sampleRate, twoQ);
    }

    void reset (int source) noexcept
    {
        const double rest = source == gainReduction ? gainReductionRest : 0.0;
        x1 = x2 = y1 = y2 = running = rest;
        published.store (rest, std::memory_order_relaxed);
    }

    // One sample: readings in Source order.
    void update (const double (&readings)[3], int source) noexcept
    {
        const double x = std::abs (readings[source]);
        const CoefficientSet& f = filter;
        const double y = f.b0 * x + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
        y2 = y1;
        double clamped = std::max (0.0, y);
        if (clamped > 1.0)
            clamped = 1.0;
        y1 = clamped;
        x2 = x1;
        x1 = x;
        running = y;
    }

    // Makes the latest value visible to the message thread; once per block is enough.
    void publish() noexcept { published.store (running, std::memory_order_relaxed); }

    // The needle's position 0..1, in single precision as the editor draws it.
    double position() const noexcept
    {
        double v = std::max (0.0, published.load (std::memory_order_relaxed));
        if (v > 1.0)
            v = 1.0;
        return (double) (float) v;
    }

private:
    friend struct FerrovoxDspProbe;

    CoefficientSet filter;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    double running = 0.0;
    std::atomic<double> published { 0.0 };
};

} // namespace Quill
