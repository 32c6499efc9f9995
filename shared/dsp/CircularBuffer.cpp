/*
 * Allocates the mirrored delay storage and swaps one buffer for another. Each channel gets 2 ×
 * length doubles inside one block, reached through channelData. realloc chains the replaced buffer
 * as previous, so it stays allocated until the following realloc.
 */
#include "CircularBuffer.h"

#include <algorithm>
#include <new>

namespace Quill::DSP
{

CircularBuffer::CircularBuffer (int channels, int length)
{
    if (channels < 0 || length < 0)
        throw std::bad_alloc();

    numChannels = channels;
    size = length;
    // With channels 2 and length 4, storage holds 16 zeros; channel 1 starts at offset 8.
    storage.assign ((size_t) channels * 2 * (size_t) length, 0.0);
    writePositions.assign ((size_t) channels, 0);
    channelData.resize ((size_t) channels);
    for (size_t ch = 0; ch < channelData.size(); ++ch)
        channelData[ch] = storage.data() + ch * 2 * (size_t) length;
}

void CircularBuffer::realloc (std::unique_ptr<CircularBuffer>& current, int channels, int length)
{
    if (current != nullptr)
        current->previous.reset();

    auto replacement = std::make_unique<CircularBuffer> (channels, length);
    replacement->previous = std::move (current);
    current = std::move (replacement);
}

void CircularBuffer::clear() noexcept
{
    std::fill (storage.begin(), storage.end(), 0.0);
    std::fill (writePositions.begin(), writePositions.end(), 0);
}

} // namespace Quill::DSP
