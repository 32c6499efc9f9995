#pragma once

#include "CircularBuffer.h"
#include "Numeric.h"
#include "Oversampling.h"

#include <array>
#include <cstddef>
#include <memory>

namespace Quill::DSP
{

// The decimation filter with the oversampled history it reads. A run of samples (a chunk) is
// decimated from one window: the history, oldest first, then the chunk's instants; each row is
// one instant, its channels side by side. Channels and the longest chunk in instants are fixed.
template <std::size_t Channels, int MaxInstants>
class Downsampler
{
public:
    using Row = std::array<double, Channels>;

    Downsampler() : history (std::make_unique<CircularBuffer>()) {}

    // The only call that allocates, and so the only one that may throw.
    void prepare (int factor, int channels, const double (&coefficients)[maxDecimationTaps])
    {
        CircularBuffer::realloc (history, channels, decimationTaps (factor));
        decimator.design (factor, coefficients);
        numChannels = channels;
        oversampling = factor;
    }

    void reset() noexcept { history->clear(); }

    int getTaps() const noexcept { return decimator.getTaps(); }

    // Before a chunk: the history into the window, oldest value first.
    void beginChunk() noexcept
    {
        const int taps = getTaps();
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto c = (std::size_t) ch;
            const double* newest = history->newest (ch);
            window[0][c] = newest[0];
            for (int i = 1; i < taps; ++i)
                window[(std::size_t) i][c] = newest[-(taps - i)];
        }
    }

    // The row of the chunk's instant i (sample s, phase p: s * factor + p).
    Row& instant (int i) noexcept { return window[(std::size_t) (getTaps() + i)]; }

    // Sample s of the chunk: its newest input is the previous sample's last instant.
    template <typename Lane>
    Lane decimate (int s, int column) const noexcept
    {
        return decimator.template decimate<Lane> (window, getTaps() + s * oversampling, column);
    }

    // After a chunk of `length` samples: its instants into the history, which outlives the block.
    void endChunk (int length) noexcept
    {
        const int taps = getTaps();
        const int count = length * oversampling;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto c = (std::size_t) ch;
            for (int i = 0; i < count; ++i)
            {
                history->write (ch, window[(std::size_t) (taps + i)][c]);
                history->advance (ch);
            }
        }
    }

    // While the history holds one value throughout: as `samples` samples of that value.
    void skip (int samples) noexcept
    {
        for (int ch = 0; ch < numChannels; ++ch)
            history->advance (ch, (long long) samples * oversampling);
    }

    // Whether one more sample of `values` (one per channel, at every instant) leaves the history
    // as it is: each channel's holds nothing but its value, bit for bit.
    bool rests (const double* values) const noexcept
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const double* held = history->getChannelData (ch);
            for (int i = 0; i < getTaps(); ++i)
                if (! sameBits (held[i], values[ch]))
                    return false;
        }
        return true;
    }

    // What every sample decimates to while it rests under `value`.
    double constantOutput (double value) const noexcept { return decimator.decimateConstant (value); }

private:
    Decimator decimator;
    std::unique_ptr<CircularBuffer> history;
    std::array<Row, (std::size_t) (maxDecimationTaps + MaxInstants)> window {};
    int numChannels = 0;
    int oversampling = 1;
};

} // namespace Quill::DSP
