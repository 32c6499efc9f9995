/*
 * Exercises a per-channel delay line of doubles owned through a unique_ptr. Each channel stores
 * its samples twice, with slot i mirrored at i + size, so taps can be read backwards from newest()
 * without wrapping. Writes, delay and clear must keep both halves equal. realloc swaps in a new
 * buffer that keeps only the one before it reachable, and leaves the current buffer in place when
 * allocation throws.
 */
#include "shared/dsp/CircularBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>

using Quill::DSP::CircularBuffer;

namespace
{
std::unique_ptr<CircularBuffer> makeBuffer (int channels, int length)
{
    auto buffer = std::make_unique<CircularBuffer>();
    CircularBuffer::realloc (buffer, channels, length);
    return buffer;
}

// Checks the mirror invariant: in every channel, each slot equals its copy one size further on.
void expectMirrored (const CircularBuffer& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getSize(); ++i)
            ASSERT_EQ (buffer.getChannelData (ch)[i], buffer.getChannelData (ch)[i + buffer.getSize()]) << "slot " << i;
}
} // namespace

TEST (CircularBuffer, DefaultConstructedIsEmptyAndClearsWithoutHarm)
{
    CircularBuffer buffer;
    EXPECT_EQ (buffer.getNumChannels(), 0);
    EXPECT_EQ (buffer.getSize(), 0);
    EXPECT_EQ (buffer.getPrevious(), nullptr);
    buffer.clear();
}

TEST (CircularBuffer, ReallocGivesZeroedMirroredStorage)
{
    // 33 mirrored slots give 66 doubles per channel, all zero, with each write position at 0.
    auto buffer = makeBuffer (2, 33);
    ASSERT_EQ (buffer->getNumChannels(), 2);
    ASSERT_EQ (buffer->getSize(), 33);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (buffer->getWritePosition (ch), 0);
        for (int i = 0; i < 66; ++i)
            EXPECT_EQ (buffer->getChannelData (ch)[i], 0.0);
    }
}

TEST (CircularBuffer, ReallocKeepsOnlyOneEarlierGeneration)
{
    // Each new buffer from realloc points to the one it replaced. After the second realloc the
    // middle generation no longer points to the first, so at most one earlier buffer stays
    // reachable.
    auto buffer = std::make_unique<CircularBuffer>();
    const CircularBuffer* first = buffer.get();

    CircularBuffer::realloc (buffer, 1, 4);
    const CircularBuffer* second = buffer.get();
    EXPECT_EQ (second->getPrevious(), first);

    CircularBuffer::realloc (buffer, 1, 8);
    EXPECT_EQ (buffer->getPrevious(), second);
    EXPECT_EQ (second->getPrevious(), nullptr) << "the first generation must have been freed";
}

TEST (CircularBuffer, FailedReallocLeavesTheCurrentBufferInPlace)
{
    // A negative channel count or a negative length throws bad_alloc, and the unique_ptr still
    // holds the same buffer.
    auto buffer = makeBuffer (1, 4);
    const CircularBuffer* current = buffer.get();
    EXPECT_THROW (CircularBuffer::realloc (buffer, -1, 4), std::bad_alloc);
    EXPECT_EQ (buffer.get(), current);
    EXPECT_THROW (CircularBuffer::realloc (buffer, 1, -4), std::bad_alloc);
    EXPECT_EQ (buffer.get(), current);
}

TEST (CircularBuffer, DelayOfThirtyTwoReturnsZerosThenTheInputInOrder)
{
    // With 32 slots, delay writes a value and returns the one written 32 calls before. The first
    // 32 outputs are zeros, and call 32 returns input 1.
    auto buffer = makeBuffer (1, 32);
    for (int i = 0; i < 100; ++i)
    {
        const double out = buffer->delay (0, i + 1.0);
        EXPECT_EQ (out, i < 32 ? 0.0 : (double) (i + 1 - 32)) << "sample " << i;
    }
    expectMirrored (*buffer);
}

TEST (CircularBuffer, ChannelsAreIndependent)
{
    // Length 5 with 12 inputs per channel: the 13th call returns the value from 5 calls earlier,
    // input 7, offset by 100 per channel.
    auto buffer = makeBuffer (3, 5);
    for (int i = 0; i < 12; ++i)
        for (int ch = 0; ch < 3; ++ch)
            buffer->delay (ch, 100.0 * ch + i);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ (buffer->delay (ch, 0.0), 100.0 * ch + 7);
}

TEST (CircularBuffer, TapsAfterWriteStartWithTheNewestValue)
{
    // After write and before advance, newest (0)[-j] is the value written j steps ago, or zero
    // until that many have been written. 32 back is the farthest tap in 33 slots.
    auto buffer = makeBuffer (1, 33);
    for (int i = 1; i <= 50; ++i)
    {
        buffer->write (0, i);
        const double* taps = buffer->newest (0);
        for (int j = 0; j < 33; ++j)
            ASSERT_EQ (taps[-j], i - j > 0 ? (double) (i - j) : 0.0) << "value " << i << " tap " << j;
        buffer->advance (0);
    }
    expectMirrored (*buffer);
}

TEST (CircularBuffer, TapsBeforeWriteStartWithTheOldestValue)
{
    const int length = 9;
    // Before write, newest (0)[0] still holds the value about to be replaced, the one from length
    // steps ago. At i = 10 with length 9, that value is 1.
    auto buffer = makeBuffer (1, length);
    for (int i = 1; i <= 30; ++i)
    {
        const double* taps = buffer->newest (0);
        const int oldest = i - length;
        ASSERT_EQ (taps[0], oldest > 0 ? (double) oldest : 0.0);
        for (int c = 1; c < length; ++c)
            ASSERT_EQ (taps[-c], i - c > 0 ? (double) (i - c) : 0.0);
        buffer->write (0, i);
        buffer->advance (0);
    }
}

TEST (CircularBuffer, ClearZeroesSamplesAndWritePositions)
{
    // Ten writes into seven slots leave the write position at 3. A zero position after clear
    // therefore shows that clear resets positions as well as samples.
    auto buffer = makeBuffer (2, 7);
    for (int i = 0; i < 10; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer->delay (ch, 1.0);
    buffer->clear();
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (buffer->getWritePosition (ch), 0);
        for (int i = 0; i < 14; ++i)
            EXPECT_EQ (buffer->getChannelData (ch)[i], 0.0);
    }
}

// Moving on by a count is the same as that many single steps, across any number of wraps.
TEST (CircularBuffer, AdvancingByACountIsThatManySteps)
{
    // Both buffers start at position 5, so the counts cross the wrap. A full cycle of 32 returns
    // to the same place, so the stepped buffer needs only count % 32 single steps. 1 << 40 is far
    // beyond what could be stepped one at a time.
    for (const long long count : { 0LL, 1LL, 31LL, 32LL, 33LL, 1000003LL, 1LL << 40 })
    {
        auto stepped = makeBuffer (1, 32);
        auto jumped = makeBuffer (1, 32);
        stepped->advance (0, 5LL);
        jumped->advance (0, 5LL);
        for (long long i = 0; i < count % 32; ++i)
            stepped->advance (0);
        jumped->advance (0, count);
        EXPECT_EQ (jumped->getWritePosition (0), stepped->getWritePosition (0)) << count;
    }
}
