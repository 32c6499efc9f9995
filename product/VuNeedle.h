#pragma once

#include "shared/dsp/Filters.h"
#include "shared/dsp/Rest.h"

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
    // The input and output readings: the channel mean with +15 dB of gain, 10^(15/20).
    static constexpr double readingGain = 5.623413251903491;

    void prepare (double sampleRate) noexcept
    {
        filter = DSP::secondOrderLowPass (std::min (cornerHertz, DSP::maxFilterFrequency (sampleRate)), sampleRate, twoQ);
    }

    void reset (int source) noexcept
    {
        const double rest = source == gainReduction ? gainReductionRest : 0.0;
        memory = { rest, rest, rest, rest, rest };
        published.store (rest, std::memory_order_relaxed);
    }

    // One sample: readings in Source order.
    void update (const double (&readings)[3], int source) noexcept { memory = advance (memory, readings, source); }

    // Whether one more sample of these readings would leave the needle exactly where it is.
    bool rests (const double (&readings)[3], int source) const noexcept
    {
        return DSP::restsUnder (memory, [&] (Memory& m) { m = advance (m, readings, source); });
    }

    // Makes the latest value visible to the message thread; once per block is enough.
    void publish() noexcept { published.store (memory.running, std::memory_order_relaxed); }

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

    struct Memory
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        double running = 0.0;
    };

    Memory advance (const Memory& m, const double (&readings)[3], int source) const noexcept
    {
        const double x = std::abs (readings[source]);
        const CoefficientSet& f = filter;
        const double y = f.b0 * x + f.b1 * m.x1 + f.b2 * m.x2 - f.a1 * m.y1 - f.a2 * m.y2;
        double clamped = std::max (0.0, y);
        if (clamped > 1.0)
            clamped = 1.0;
        return { x, m.x1, clamped, m.y1, y };
    }

    CoefficientSet filter;
    Memory memory;
    std::atomic<double> published { 0.0 };
};

} // namespace Quill
