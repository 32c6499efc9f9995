/*
 * Checks that the bypassed path delays every channel by exactly 32 samples, with zeros for the
 * first 32. It covers both sample types, several rates and block lengths, mono-to-stereo layouts,
 * and switching back and forth with processing. Each case prepares an EngineHarness and feeds a
 * seeded noise signal, either through run or block by block. The output is then compared bit for
 * bit with the input shifted by 32, in expectDelayedBy32.
 */
#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// Uses a fixed seed, so every run and every rate sees the same samples. Values are uniform in [-1,
// 1) and are rounded to Sample once, so exact comparison later is meaningful in float too.
template <typename Sample>
std::vector<std::vector<Sample>> noise (int channels, size_t length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    std::vector<std::vector<Sample>> signal ((size_t) channels, std::vector<Sample> (length));
    for (auto& ch : signal)
        for (auto& s : ch)
            s = (Sample) dist (rng);
    return signal;
}

// Uses exact equality, so the delay must copy samples unchanged, with no gain or interpolation.
// The first 32 outputs must be zero, which requires the delay line to start cleared after prepare.
// Every channel must be at least as long as in[0].
template <typename Sample>
void expectDelayedBy32 (const std::vector<std::vector<Sample>>& in, const std::vector<std::vector<Sample>>& out, size_t channels)
{
    for (size_t ch = 0; ch < channels; ++ch)
        for (size_t i = 0; i < in[0].size(); ++i)
            ASSERT_EQ (out[ch][i], i < 32 ? Sample (0) : in[ch][i - 32]) << "channel " << ch << " sample " << i;
}

template <typename Sample>
void checkBypassDelay()
{
    const int maxBlock = 4096;
    // Block lengths 1, 31, 32 and 33 sit on and around the 32-sample delay; 4096 is the prepared
    // maximum.
    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        for (const int block : { 1, 31, 32, 33, 512, maxBlock })
        {
            SCOPED_TRACE (::testing::Message() << rate << " Hz, blocks of " << block);
            EngineHarness<Sample> h;
            h.prepare (rate, maxBlock);
            // 3 × 4096 + 17 = 12305 samples, so the last block is partial for every block length
            // above 1 (for example 12305 = 384 × 32 + 17).
            const auto in = noise<Sample> (2, 3 * (size_t) maxBlock + 17, 7);
            expectDelayedBy32 (in, h.run (in, block, true), 2);
        }
}
} // namespace

TEST (Bypass, DelaysEveryChannelBy32InFloat)
{
    checkBypassDelay<float>();
}

TEST (Bypass, DelaysEveryChannelBy32InDouble)
{
    checkBypassDelay<double>();
}

// An impulse at sample 10 must leave the bypass at 10 + 32 = 42, the engine's reported 32-sample
// latency. Only channel 0 is checked.
TEST (Bypass, ImpulseComesOutWhereTheProcessedPathPutsIt)
{
    EngineHarness<double> h;
    h.prepare (48000.0, 128);
    std::vector<std::vector<double>> in (2, std::vector<double> (128, 0.0));
    in[0][10] = in[1][10] = 1.0;
    const auto out = h.run (in, 128, true);
    for (size_t i = 0; i < 128; ++i)
        EXPECT_EQ (out[0][i], i == 42 ? 1.0 : 0.0) << i;
}

TEST (Bypass, DryPathIsContinuousAcrossSwitches)
{
    // Processing with Mix at 0 is the delayed dry signal too, through the same delay line.
    EngineHarness<double> h;
    h.prepare (44100.0, 64);
    // Set right after prepare, so mix takes effect at once instead of gliding from its default.
    h.dsp.parameterChanged (Quill::indexOf (Quill::Control::mix), 0.0f);
    const auto in = noise<double> (2, 64 * 12, 3);
    std::vector<std::vector<double>> out (2, std::vector<double> (in[0].size()));
    for (size_t block = 0; block < 12; ++block)
    {
        h.setBlockLength (64);
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < 64; ++i)
                h.channels[ch][i] = in[ch][block * 64 + i];
        // Bypasses blocks 1, 4, 7 and 10. Any reset or jump of the delay at a switch breaks the
        // exact 32-sample shift.
        block % 3 == 1 ? h.processBypassed (64) : h.process (64);
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < 64; ++i)
                out[ch][block * 64 + i] = h.channels[ch][i];
    }
    expectDelayedBy32 (in, out, 2);
}

TEST (Bypass, ExtraOutputsRepeatTheFirstChannel)
{
    // Mono in, stereo out: only one delay line exists, the second output must not touch another.
    EngineHarness<float> h;
    // One input and two outputs; the harness allocates max(1, 2) = 2 buffers.
    h.prepare (44100.0, 256, 1, 2);
    auto in = noise<float> (2, 256, 11);
    // Both input channels are copied in, but out[1] must equal out[0] (delayed in[0]), so the
    // second input's content never reaches the output. Blocks of 100 split 256 into 100, 100, 56.
    const auto out = h.run (in, 100, true);
    for (size_t i = 0; i < 256; ++i)
    {
        ASSERT_EQ (out[0][i], i < 32 ? 0.0f : in[0][i - 32]);
        ASSERT_EQ (out[1][i], out[0][i]);
    }
}

// Zero-length calls must change no state. Then 1000-sample blocks, far above the prepared maximum
// of 16, must still give the exact delay.
TEST (Bypass, ZeroLengthAndOversizedBlocksAreHandled)
{
    EngineHarness<double> h;
    h.prepare (44100.0, 16);
    h.processBypassed (0);
    h.process (0);
    const auto in = noise<double> (2, 1000, 5);
    expectDelayedBy32 (in, h.run (in, 1000, true), 2);
}
