#pragma once

#include <memory>
#include <vector>

namespace Quill::DSP
{

// Multichannel delay line with mirrored storage: slot i and slot i + size always hold the same
// value, so any run of `size` taps ending at the write position can be read without wrapping.
class CircularBuffer
{
public:
    CircularBuffer() = default;
    CircularBuffer (int channels, int length);
    ~CircularBuffer() = default;

    CircularBuffer (const CircularBuffer&) = delete;
    CircularBuffer& operator= (const CircularBuffer&) = delete;

    // Replaces `current` by a new zeroed buffer that keeps the old one alive as its `previous`
    // (freeing the generation before that). Only the new buffer's allocation can throw; if it
    // does, `current` stays in place.
    static void realloc (std::unique_ptr<CircularBuffer>& current, int channels, int length);

    void clear() noexcept;

    void write (int channel, double value) noexcept
    {
        double* d = channelData[(size_t) channel];
        const int w = writePositions[(size_t) channel];
        d[w] = value;
        d[w + size] = value;
    }

    void advance (int channel) noexcept
    {
        int& w = writePositions[(size_t) channel];
        if (++w == size)
            w = 0;
    }

    // As `count` calls of advance(): for a buffer that holds one value throughout, the same as
    // writing that value `count` times.
    void advance (int channel, long long count) noexcept
    {
        int& w = writePositions[(size_t) channel];
        w = (int) ((w + count % size) % size);
    }

    // Returns the value written `size` writes ago, then stores x.
    double delay (int channel, double x) noexcept
    {
        const double out = channelData[(size_t) channel][writePositions[(size_t) channel] + size];
        write (channel, x);
        advance (channel);
        return out;
    }

    // Tap j is newest()[-j]: after a write, j = 0 is that value; before a write, j = 0 is the
    // oldest value and j >= 1 the value written j writes ago.
    const double* newest (int channel) const noexcept
    {
        return channelData[(size_t) channel] + writePositions[(size_t) channel] + size;
    }

    int getNumChannels() const noexcept { return numChannels; }
    int getSize() const noexcept { return size; }
    int getWritePosition (int channel) const noexcept { return writePositions[(size_t) channel]; }
    const double* getChannelData (int channel) const noexcept { return channelData[(size_t) channel]; }
    const CircularBuffer* getPrevious() const noexcept { return previous.get(); }

private:
    int numChannels = 0;
    int size = 0;
    std::vector<double> storage;
    std::vector<double*> channelData;
    std::vector<int> writePositions;
    std::unique_ptr<CircularBuffer> previous;
};

} // namespace Quill::DSP
