// The library's parts that the idle path asks of: whether they rest, and skipping where their
// state holds one value, must give the bits that running them gives; the pair window must give
// what each channel's own gives.

#include "shared/dsp/Downsampler.h"
#include "shared/dsp/Rest.h"
#include "shared/dsp/Upsampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace
{
namespace DSP = Quill::DSP;
using DSP::Vec2;

// Compares the object representations, so +0 and -0 count as different, which == would call equal.
// Bit equality is the standard every skip-versus-run check below is held to.
bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}

// One row of interpolation taps per oversampling phase, plus the decimation taps, as
// designOversamplingFilters fills them for the given factor. The arrays are sized for the largest
// factor, so every factor tested fits.
struct Filters
{
    double up[DSP::maxOversamplingFactor][DSP::interpolationTaps];
    double down[DSP::maxDecimationTaps];

    explicit Filters (int factor) { DSP::designOversamplingFilters (factor, up, down); }
};

// restsUnder(value, step) is true only when one step leaves the value's bits unchanged. Negating
// +0 gives -0. Halving 1e-300 gives a different number. x * 1 + 0 leaves 0.5 as it was.
TEST (RestCheck, TellsValuesApartByTheirBits)
{
    const auto negate = [] (double& x) { x = -x; };
    EXPECT_FALSE (DSP::restsUnder (0.0, negate)) << "+0 becomes -0, which later arithmetic can tell apart";
    EXPECT_FALSE (DSP::restsUnder (1.0e-300, [] (double& x) { x *= 0.5; }));
    EXPECT_TRUE (DSP::restsUnder (0.5, [] (double& x) { x = x * 1.0 + 0.0; }));
}

// Two channels without oversampling share one window; the sum must be the one each channel's
// own window gives.
TEST (Upsampler, PairWindowGivesEachChannelsOwnSum)
{
    // At factor 1, two channels take the pair path and three do not. Both upsamplers get the same
    // two noise samples; apart's third channel is fed zeros and never compared.
    const Filters filters (1);
    DSP::Upsampler pair, apart;
    pair.prepare (1, 2, filters.up);
    apart.prepare (1, 3, filters.up);
    ASSERT_TRUE (pair.usesPairHistory());
    ASSERT_FALSE (apart.usesPairHistory());

    std::mt19937 rng (3);
    std::normal_distribution<double> noise;
    for (int n = 0; n < 200; ++n)
    {
        const Vec2 x { noise (rng), noise (rng) };
        pair.writePair (x);
        const Vec2 sum = pair.interpolatePair();
        // Zeroed for every sample. At factor 1 only phase 0 is compared against the pair's sum.
        double phases[3][DSP::maxOversamplingFactor] {};
        for (int ch = 0; ch < 3; ++ch)
        {
            apart.write (ch, ch < 2 ? x[ch] : 0.0);
            apart.interpolate (ch, phases[ch]);
        }
        // Bits, not a tolerance: the pair path must give exactly the arithmetic of the per-channel
        // path.
        ASSERT_TRUE (sameBits (sum[0], phases[0][0]) && sameBits (sum[1], phases[1][0])) << "sample " << n;
    }
}

// Skipping a window that holds one value throughout is pushing that value.
TEST (Upsampler, SkippingAConstantWindowIsPushingItsValue)
{
    for (const int factor : { 1, 2, 4 })
        for (const int channels : { 1, 2, 3 })
        {
            SCOPED_TRACE (testing::Message() << factor << "x, " << channels << " channels");
            const Filters filters (factor);
            DSP::Upsampler pushed, skipped;
            pushed.prepare (factor, channels, filters.up);
            skipped.prepare (factor, channels, filters.up);
            // Distinct per channel, so a check with the channels swapped must fail. With fewer
            // channels, only the first entries are read.
            const double value[3] = { 1.0e-9, -2.0e-9, 3.0e-9 };
            // interpolationTaps + 5 pushes are enough to fill the whole window with the constant
            // before rests is asked.
            for (int n = 0; n < DSP::interpolationTaps + 5; ++n)
            {
                pushed.push (value);
                skipped.push (value);
            }
            double largest = 0.0;
            for (int ch = 0; ch < channels; ++ch)
                largest = std::max (largest, std::abs (value[ch]));
            EXPECT_TRUE (pushed.rests (value));
            // The first two entries are swapped. Even with one channel, channel 0 now sees -2e-9
            // instead of 1e-9, so rests must be false.
            const double others[3] = { value[1], value[0], value[2] };
            EXPECT_FALSE (pushed.rests (others));
            // The largest magnitude over the channels in use: 3e-9 for three channels, 2e-9 for
            // two, 1e-9 for one.
            EXPECT_EQ (pushed.largestHeld(), largest);

            // Seventeen real pushes against skip(17). The skip must leave the window's position
            // and contents exactly as the pushes do.
            for (int n = 0; n < 17; ++n)
                pushed.push (value);
            skipped.skip (17);

            // A new sample, then its phases: the windows must line up.
            if (pushed.usesPairHistory())
            {
                const Vec2 x { 0.25, -0.5 };
                pushed.writePair (x);
                skipped.writePair (x);
                const Vec2 a = pushed.interpolatePair(), b = skipped.interpolatePair();
                EXPECT_TRUE (sameBits (a[0], b[0]) && sameBits (a[1], b[1]));
                continue;
            }
            for (int ch = 0; ch < channels; ++ch)
            {
                double a[DSP::maxOversamplingFactor] {}, b[DSP::maxOversamplingFactor] {};
                pushed.write (ch, 0.25 * (ch + 1));
                skipped.write (ch, 0.25 * (ch + 1));
                pushed.interpolate (ch, a);
                skipped.interpolate (ch, b);
                for (int p = 0; p < factor; ++p)
                    EXPECT_TRUE (sameBits (a[p], b[p])) << "channel " << ch << ", phase " << p;
            }
        }
}

using Downsampler = DSP::Downsampler<2, 32 * DSP::maxOversamplingFactor>;

// Chunks of `length` samples whose every instant holds `value` (per channel).
void runConstantChunks (Downsampler& d, int factor, int chunks, int length, const double (&value)[2], double (*outputs)[2] = nullptr)
{
    // Each chunk is driven in the order beginChunk, fill the instants, decimate, then
    // endChunk(length).
    for (int c = 0; c < chunks; ++c)
    {
        d.beginChunk();
        // length output samples need length * factor input instants at the oversampled rate.
        for (int i = 0; i < length * factor; ++i)
            d.instant (i) = { value[0], value[1] };
        // With outputs null, the chunk is only pushed through and nothing is decimated.
        for (int s = 0; s < length && outputs != nullptr; ++s)
            for (int ch = 0; ch < 2; ++ch)
                outputs[s][ch] = d.decimate<double> (s, ch);
        d.endChunk (length);
    }
}

// Eight constant chunks settle the history. rests must then accept the value and refuse it with
// the channels swapped, and a decimated sample must equal constantOutput. Afterwards, running 32 +
// 7 more constant samples and skipping 32 + 7 must leave both downsamplers giving identical bits
// once a step arrives.
TEST (Downsampler, AConstantHistoryDecimatesToItsConstantOutputAndSkips)
{
    for (const int factor : { 1, 2, 4 })
    {
        SCOPED_TRACE (testing::Message() << factor << "x");
        const Filters filters (factor);
        Downsampler run, skipped;
        run.prepare (factor, 2, filters.down);
        skipped.prepare (factor, 2, filters.down);
        const double value[2] = { 3.0e-7, -1.0 / 3.0 };
        runConstantChunks (run, factor, 8, 32, value);
        runConstantChunks (skipped, factor, 8, 32, value);
        EXPECT_TRUE (run.rests (value));
        const double swapped[2] = { value[1], value[0] };
        EXPECT_FALSE (run.rests (swapped));

        double outputs[32][2];
        // This extra chunk runs only on run, which is why skipped later skips 32 + 7 rather than
        // 7.
        runConstantChunks (run, factor, 1, 32, value, outputs);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_TRUE (sameBits (outputs[5][ch], run.constantOutput (value[ch])));

        // 7 samples skipped or run, then a step: both must decimate alike from then on.
        runConstantChunks (run, factor, 1, 7, value);
        skipped.skip (32 + 7);
        const double step[2] = { 0.5, -0.25 };
        double a[32][2], b[32][2];
        runConstantChunks (run, factor, 1, 32, step, a);
        runConstantChunks (skipped, factor, 1, 32, step, b);
        for (int s = 0; s < 32; ++s)
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_TRUE (sameBits (a[s][ch], b[s][ch])) << "sample " << s;
    }
}

} // namespace
