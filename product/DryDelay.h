#pragma once

#include "../shared/dsp/CircularBuffer.h"
#include "../shared/dsp/Numeric.h"
#include "../shared/dsp/Oversampling.h"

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

    // While it holds only zeros: as `samples` samples of silence.
    void skip (int samples) noexcept
    {
        for (int ch = 0; ch < buffer->getNumChannels(); ++ch)
            buffer->advance (ch, samples);
    }

    // Whether every channel holds nothing but +0, so that silence in gives exactly +0 out.
    bool holdsOnlyZeros() const noexcept
    {
        for (int ch = 0; ch < buffer->getNumChannels(); ++ch)
        {
            const double* values = buffer->getChannelData (ch);
            if (! std::all_of (values, values + buffer->getSize(), isPositiveZero))
                return false;
        }
        return true;
    }

    const DSP::CircularBuffer& contents() const noexcept { return *buffer; }

private:
    std::unique_ptr<DSP::CircularBuffer> buffer;
};

} // namespace Quill
