#pragma once

#include "shared/dsp/CircularBuffer.h"
#include "shared/dsp/Numeric.h"
#include "shared/dsp/Oversampling.h"

#include <algorithm>
#include <memory>

namespace Quill
{

// The dry signal's delay: as long as the oversampling filters' span, so that the dry signal
// lines up with the processed one, and shared by the bypass, so that it stays continuous
// across every switch.
class DryDelay
{
public:
    static constexpr int length = DSP::filterSpan;

    DryDelay() : buffer (std::make_unique<DSP::CircularBuffer>()) {}

    // The only call that allocates, and so the only one that may throw.
    void prepare (int channels) { DSP::CircularBuffer::realloc (buffer, channels, length); }

    void reset() noexcept { buffer->clear(); }

    // Channel `channel`'s input `length` samples ago; stores x.
    double process (int channel, double x) noexcept { return buffer->delay (channel, x); }

    // While it rests: as `samples` samples of the values it rests under.
    void skip (int samples) noexcept
    {
        for (int ch = 0; ch < buffer->getNumChannels(); ++ch)
            buffer->advance (ch, samples);
    }

    // Whether one more sample of `values` (one per channel) leaves the line as it is: each
    // channel holds nothing but its value, bit for bit (a -0 in silence comes out as -0, which
    // later arithmetic tells from +0).
    bool rests (const double* values) const noexcept
    {
        for (int ch = 0; ch < buffer->getNumChannels(); ++ch)
        {
            const double* held = buffer->getChannelData (ch);
            if (! std::all_of (held, held + buffer->getSize(), [value = values[ch]] (double x) { return sameBits (x, value); }))
                return false;
        }
        return true;
    }

    const DSP::CircularBuffer& contents() const noexcept { return *buffer; }

private:
    std::unique_ptr<DSP::CircularBuffer> buffer;
};

} // namespace Quill
