/*
 * These are behavioural tests of the engine, each driven through a fresh EngineHarness with
 * synthetic signals from SignalTestUtilities. Parameters are set through parameterChanged before
 * run() processes the whole signal block by block. Results are read from the output, from the
 * meter getters and from internal state exposed by FerrovoxDspProbe. Most checks compare against
 * the input delayed by the engine's fixed 32-sample latency, at several sample rates. They cover
 * exact silence, latency, small-signal gain, compression, the dry and power-off paths, stereo
 * linking, side-chain listening, float against double, channel layouts, non-finite input, the VU
 * needle and oversampling.
 */
#include "EngineHarness.h"
#include "EngineProbe.h"
#include "SignalTestUtilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

using Quill::FerrovoxDsp;
using namespace SignalTest;

namespace
{
using Signal = std::vector<std::vector<double>>;

Signal stereo (const std::vector<double>& left, const std::vector<double>& right)
{
    return { left, right };
}

// Gain of the wet path in dB for a sine, measured over the last half once it has settled.
double sineGainDecibels (EngineHarness<double>& h, double frequency, double amplitude, double rate)
{
    const size_t length = (size_t) rate;
    const auto in = sine (frequency, amplitude, rate, length);
    const auto out = h.run (stereo (in, in), 512);
    return decibels (rms (out[0], length / 2, length) / rms (in, length / 2 - 32, length - 32));
}

// The same constant is used both in the expected small-signal gain and in the expected meter
// reading while listening, so both tests depend on it.
constexpr double idleGain = 0.9813701062291688;
} // namespace

// Requires bit-exact zeros at every rate, with no noise floor or residue, and a control voltage
// that has not moved from exactly 0.
TEST (SignalPath, SilenceGivesExactSilence)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        EngineHarness<double> h;
        h.prepare (rate, 256);
        const Signal in (2, std::vector<double> (4096, 0.0));
        const auto out = h.run (in, 256);
        for (const auto& ch : out)
            for (const double s : ch)
                ASSERT_EQ (s, 0.0) << rate;
        EXPECT_EQ (Quill::FerrovoxDspProbe::controlVoltage (h.dsp, 0), 0.0);
    }
}

// An impulse at sample 10 must peak at 10 + 32 = 42, whatever the rate and whether the path is
// fully wet or fully dry. The peak is found by absolute value, so an inverted wet impulse still
// counts. With mix 0 the delayed sample must equal 0.01 exactly.
TEST (SignalPath, ImpulseComesOut32SamplesLaterWetAndDry)
{
    for (const double rate : { 44100.0, 96000.0, 192000.0 })
        for (const float mixValue : { 1.0f, 0.0f })
        {
            SCOPED_TRACE (::testing::Message() << rate << " Hz, mix " << mixValue);
            EngineHarness<double> h;
            h.prepare (rate, 128);
            h.dsp.parameterChanged (Quill::indexOf (Quill::Control::mix), mixValue);
            Signal in (2, std::vector<double> (128, 0.0));
            in[0][10] = in[1][10] = 0.01;
            const auto out = h.run (in, 128);
            const auto peak = std::max_element (out[0].begin(), out[0].end(),
                                                [] (double a, double b) { return std::abs (a) < std::abs (b); });
            EXPECT_EQ (peak - out[0].begin(), 42);
            if (mixValue == 0.0f)
                EXPECT_EQ (out[0][42], 0.01);
        }
}

// The expected gain is the product of fixed constants, two of which equal the magnitudes of the
// two tubes' centre slopes checked in TubeTablesTest. A 0.001 sine is −60 dBFS and must match
// within 0.01 dB at all four rates.
TEST (SignalPath, SmallSignalGainMatchesTheTubeSlopes)
{
    const double expected = decibels (0.10180672917988891 * (1.0 + 0.98) * 17.321973207516 * 12.947769559294
                                      * idleGain * 0.022984728208538183);
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        EngineHarness<double> h;
        h.prepare (rate, 512);
        EXPECT_NEAR (sineGainDecibels (h, 1000.0, 0.001, rate), expected, 0.01) << rate;
    }
}

// A 0.01 sine is −40 dBFS. The two harnesses in each mode differ only in threshold, so the
// difference in their gains is the gain reduction that the lowest threshold produces.
TEST (SignalPath, LowThresholdCompressesAndLimitModeLess)
{
    const double rate = 48000.0;
    double reduction[2] = {};
    for (const int mode : { 0, 1 })
    {
        EngineHarness<double> reference, squeezed;
        reference.prepare (rate, 512);
        squeezed.prepare (rate, 512);
        for (auto* h : { &reference, &squeezed })
            h->dsp.parameterChanged (Quill::indexOf (Quill::Control::mode), (float) mode);
        squeezed.dsp.parameterChanged (Quill::indexOf (Quill::Control::thresh), 0.0f);
        reduction[mode] = sineGainDecibels (reference, 1000.0, 0.01, rate) - sineGainDecibels (squeezed, 1000.0, 0.01, rate);
    }
    EXPECT_GT (reduction[0], 1.0) << "Comp at the lowest threshold compresses a -40 dBFS sine";
    EXPECT_LT (reduction[1], reduction[0]) << "Lim's higher detector bias delays conduction";
}

// With mix at 0 or power off, the output must be exactly the input shifted by 32 samples, with the
// first 32 samples zero. This must hold even at full input drive and the lowest threshold, and
// with 300-sample blocks.
TEST (SignalPath, MixZeroOrPowerOffGiveExactlyTheDelayedInput)
{
    for (const int control : { Quill::indexOf (Quill::Control::mix), Quill::indexOf (Quill::Control::power) })
    {
        EngineHarness<double> h;
        h.prepare (44100.0, 300);
        h.dsp.parameterChanged (Quill::indexOf (Quill::Control::thresh), 0.0f);
        h.dsp.parameterChanged (Quill::indexOf (Quill::Control::input), 1.0f);
        h.dsp.parameterChanged (control, 0.0f);
        const auto in = stereo (sine (440.0, 0.9, 44100.0, 5000), sine (100.0, 0.5, 44100.0, 5000));
        const auto out = h.run (in, 300);
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < 5000; ++i)
                ASSERT_EQ (out[ch][i], i < 32 ? 0.0 : in[ch][i - 32]) << "control " << control << " sample " << i;
    }
}

// One block of silence is run first, so power is switched off on a prepared engine that has
// already been processing. Sample 2400 is 50 ms into the second run and samples 72000 onward are
// beyond 1.5 s, both at 48 kHz.
TEST (SignalPath, PowerOffCrossfadesToTheDryPath)
{
    EngineHarness<double> h;
    h.prepare (48000.0, 480);
    h.dsp.parameterChanged (Quill::indexOf (Quill::Control::input), 1.0f);
    const auto in = stereo (sine (500.0, 0.3, 48000.0, 96000), sine (500.0, 0.3, 48000.0, 96000));
    h.run (stereo (std::vector<double> (480, 0.0), std::vector<double> (480, 0.0)), 480);
    h.dsp.parameterChanged (Quill::indexOf (Quill::Control::power), 0.0f);
    const auto out = h.run (in, 480);
    EXPECT_NE (out[0][2400], in[0][2400 - 32]) << "still fading 50 ms after the switch";
    // A 50 ms one-pole never quite lands; after 1.5 s what is left is far below the signal.
    for (size_t i = 72000; i < 96000; ++i)
        ASSERT_NEAR (out[0][i], in[0][i - 32], 1.0e-9);
}

// With the default link setting, both channels must hold the same negative control voltage, bit
// for bit, after half a second of tone.
TEST (SignalPath, StereoLinkSharesTheControlVoltage)
{
    EngineHarness<double> h;
    h.prepare (48000.0, 256);
    h.dsp.parameterChanged (Quill::indexOf (Quill::Control::thresh), 0.0f);
    const auto tone = sine (1000.0, 0.1, 48000.0, 24000);
    h.run (stereo (tone, tone), 256);
    EXPECT_LT (Quill::FerrovoxDspProbe::controlVoltage (h.dsp, 0), 0.0);
    EXPECT_EQ (Quill::FerrovoxDspProbe::controlVoltage (h.dsp, 0), Quill::FerrovoxDspProbe::controlVoltage (h.dsp, 1));

    // A signal only on the left in DualM: the right channel's detector never conducts.
    EngineHarness<double> dual;
    dual.prepare (48000.0, 256);
    dual.dsp.parameterChanged (Quill::indexOf (Quill::Control::thresh), 0.0f);
    dual.dsp.parameterChanged (Quill::indexOf (Quill::Control::link), 0.0f);
    dual.run (stereo (tone, std::vector<double> (24000, 0.0)), 256);
    EXPECT_LT (Quill::FerrovoxDspProbe::controlVoltage (dual.dsp, 0), 0.0);
    EXPECT_EQ (Quill::FerrovoxDspProbe::controlVoltage (dual.dsp, 1), 0.0);
}

// Unlinked, each channel of a stereo engine is a mono engine of its own, to the last bit: the
// stereo loop runs both channels in step, the mono loop one, and they must agree at every rate.
TEST (SignalPath, UnlinkedStereoIsTwoMonoEnginesBitForBit)
{
    struct Setting
    {
        const char* name;
        std::vector<std::pair<int, float>> changes;
    };
    const Setting settings[] = {
        { "hot drive, low threshold", { { Quill::indexOf (Quill::Control::input), 1.0f }, { Quill::indexOf (Quill::Control::thresh), 0.9f } } },
        { "limit, fast attack, side-chain filters", { { Quill::indexOf (Quill::Control::mode), 1.0f }, { Quill::indexOf (Quill::Control::attack), 0.0f }, { Quill::indexOf (Quill::Control::thresh), 0.6f }, { Quill::indexOf (Quill::Control::scHigh), 0.7f }, { Quill::indexOf (Quill::Control::scLow), 0.3f } } },
        { "listen", { { Quill::indexOf (Quill::Control::scListen), 1.0f }, { Quill::indexOf (Quill::Control::thresh), 0.5f } } },
    };
    for (const double rate : { 44100.0, 96000.0, 192000.0 })
        for (const auto& setting : settings)
        {
            SCOPED_TRACE (::testing::Message() << rate << " Hz, " << setting.name);
            // Each run lasts a quarter of a second, for example 11025 samples at 44.1 kHz.
            const size_t length = (size_t) (rate / 4);
            // Different material on each side, loud enough to drive the tubes past the tables' ends.
            auto left = sine (220.0, 0.9, rate, length);
            auto right = sine (3100.0, 0.4, rate, length);
            // Full-scale spikes every 997 samples, so the right channel has transients the left
            // lacks.
            for (size_t i = 0; i < length; i += 997)
                right[i] = 1.0;

            EngineHarness<double> both, one, other;
            // The last two arguments set the channel layout: stereo for the engine under test and
            // mono for the two single-channel references.
            both.prepare (rate, 128, 2, 2);
            one.prepare (rate, 128, 1, 1);
            other.prepare (rate, 128, 1, 1);
            // Link is turned off only on the stereo engine; the mono engines have no second
            // channel to link to.
            both.dsp.parameterChanged (Quill::indexOf (Quill::Control::link), 0.0f);
            for (auto* h : { &both, &one, &other })
                for (const auto& [index, value] : setting.changes)
                    h->dsp.parameterChanged (index, value);

            const auto stereoOut = both.run (stereo (left, right), 128);
            const auto leftOut = one.run ({ left }, 128);
            const auto rightOut = other.run ({ right }, 128);
            for (size_t i = 0; i < length; ++i)
            {
                ASSERT_EQ (stereoOut[0][i], leftOut[0][i]) << "left, sample " << i;
                ASSERT_EQ (stereoOut[1][i], rightOut[0][i]) << "right, sample " << i;
            }
            // The detectors' state must match too, not just the audio.
            EXPECT_EQ (Quill::FerrovoxDspProbe::controlVoltage (both.dsp, 0), Quill::FerrovoxDspProbe::controlVoltage (one.dsp, 0));
            EXPECT_EQ (Quill::FerrovoxDspProbe::controlVoltage (both.dsp, 1), Quill::FerrovoxDspProbe::controlVoltage (other.dsp, 0));
        }
}

TEST (SignalPath, ListeningOutputsTheSideChainWithoutGainReduction)
{
    EngineHarness<double> h;
    h.prepare (48000.0, 256);
    h.dsp.parameterChanged (Quill::indexOf (Quill::Control::thresh), 0.0f);
    h.dsp.parameterChanged (Quill::indexOf (Quill::Control::scListen), 1.0f);
    h.dsp.parameterChanged (Quill::indexOf (Quill::Control::scHigh), 1.0f); // 12 kHz high-pass
    // Five seconds at 48 kHz; the RMS check below uses only the second half, after the filter has
    // settled.
    const size_t length = 48000 * 5;
    const auto low = sine (100.0, 0.1, 48000.0, length);
    const auto out = h.run (stereo (low, low), 256);
    EXPECT_LT (rms (out[0], length / 2, length), 0.01 * rms (low, 0, length)) << "a 100 Hz tone is filtered out of the side-chain";
    // The expected value goes through float before it is widened, so it matches a meter value held
    // in float precision.
    EXPECT_EQ (h.dsp.getMeterValue (0), (double) (float) (0.7071067811865476 * idleGain)) << "the gain stays at idle";
}

// Both engines are fed the same float-rounded input. Each double output sample, rounded to float,
// must then equal the float engine's sample exactly; rounding is the only tolerance allowed.
TEST (SignalPath, FloatAndDoubleAgreeToFloatPrecision)
{
    EngineHarness<double> d;
    EngineHarness<float> f;
    d.prepare (44100.0, 512);
    f.prepare (44100.0, 512);
    for (auto* dsp : { &d.dsp, &f.dsp })
        dsp->parameterChanged (Quill::indexOf (Quill::Control::thresh), 0.2f);
    const auto left = sine (220.0, 0.5, 44100.0, 8192);
    const auto right = sine (330.0, 0.25, 44100.0, 8192);
    std::vector<std::vector<float>> inF { std::vector<float> (left.begin(), left.end()), std::vector<float> (right.begin(), right.end()) };
    const Signal inD { std::vector<double> (inF[0].begin(), inF[0].end()), std::vector<double> (inF[1].begin(), inF[1].end()) };
    const auto outD = d.run (inD, 512);
    const auto outF = f.run (inF, 512);
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < 8192; ++i)
            ASSERT_EQ (outF[ch][i], (float) outD[ch][i]) << i;
}

TEST (SignalPath, MonoInStereoOutCarriesTheProcessedSignalOnBothOutputs)
{
    EngineHarness<double> h;
    h.prepare (48000.0, 128, 1, 2);
    const auto tone = sine (700.0, 0.4, 48000.0, 2048);
    // The second input is a constant 123.0 that a mono-input engine must ignore; both outputs must
    // carry the same processed signal.
    const auto out = h.run ({ tone, std::vector<double> (2048, 123.0) }, 128);
    for (size_t i = 0; i < 2048; ++i)
        ASSERT_EQ (out[1][i], out[0][i]);
    EXPECT_GT (rms (out[0], 1024, 2048), 0.1);
}

// The reference run has 0.0 at sample 1000 and the second run has NaN, +inf or −inf there instead.
// Every output sample must match exactly, whether the engine is processing or bypassed.
TEST (SignalPath, NonFiniteInputIsTakenAsSilence)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double bad : { nan, inf, -inf })
        for (const bool bypassed : { false, true })
        {
            SCOPED_TRACE (::testing::Message() << bad << (bypassed ? " bypassed" : " processed"));
            const auto tone = sine (300.0, 0.5, 48000.0, 4800);
            auto poisoned = tone;
            poisoned[1000] = 0.0;

            EngineHarness<double> clean, dirty;
            clean.prepare (48000.0, 64);
            dirty.prepare (48000.0, 64);
            auto input = stereo (poisoned, tone);
            const auto expected = clean.run (input, 64, bypassed);
            input[0][1000] = bad;
            const auto out = dirty.run (input, 64, bypassed);
            for (size_t ch = 0; ch < 2; ++ch)
                for (size_t i = 0; i < out[ch].size(); ++i)
                    ASSERT_EQ (out[ch][i], expected[ch][i]) << "channel " << ch << " sample " << i;
        }
}

// ---------------------------------------------------------------------------------------------
// The needle

TEST (VuMeter, RestsAtTheIdleGainInGainReductionMode)
{
    // After 5 s of silence the needle must rest at exactly this value, while the host meter reads
    // exactly 0.
    EngineHarness<double> h;
    h.prepare (48000.0, 480);
    h.run (Signal (2, std::vector<double> (48000 * 5, 0.0)), 480);
    EXPECT_EQ (h.dsp.getMeterValue (0), 0.6939334273338318);
    EXPECT_EQ (h.dsp.getHostMeterValue (0), 0.0);
}

TEST (VuMeter, FollowsTheSelectedReading)
{
    const double rate = 48000.0;
    const size_t length = 48000 * 3;
    // −15 dBFS is an amplitude of about 0.178; in both cases the needle should settle near 2/π ≈
    // 0.637.
    const double amplitude = std::pow (10.0, -15.0 / 20.0);
    const struct
    {
        float mode;
        float mix;
        double expected;
        double tolerance;
    } cases[] = {
        { 0.0f, 1.0f, 2.0 / M_PI, 0.01 }, // In: a -15 dBFS sine reads 2/pi
        { 2.0f, 0.0f, 2.0 / M_PI, 0.01 }, // Out with the dry signal: the same
    };
    for (const auto& c : cases)
    {
        EngineHarness<double> h;
        h.prepare (rate, 480);
        h.dsp.parameterChanged (Quill::indexOf (Quill::Control::vuMode), c.mode);
        h.dsp.parameterChanged (Quill::indexOf (Quill::Control::mix), c.mix);
        const auto tone = sine (1000.0, amplitude, rate, length);
        h.run (stereo (tone, tone), 480);
        EXPECT_NEAR (h.dsp.getMeterValue (0), c.expected, c.tolerance) << "mode " << c.mode;
    }
}

// A full-scale sine pins the reported meter at exactly 1.0 even though the needle state itself has
// gone past 1. Switching power off makes the meter read 0 straight away, without processing any
// more samples.
TEST (VuMeter, ClampsAtFullTravelAndDropsWithGainReduction)
{
    EngineHarness<double> loud;
    loud.prepare (44100.0, 441);
    loud.dsp.parameterChanged (Quill::indexOf (Quill::Control::vuMode), 0.0f);
    const auto full = sine (1000.0, 1.0, 44100.0, 44100);
    loud.run (stereo (full, full), 441);
    EXPECT_EQ (loud.dsp.getMeterValue (0), 1.0);
    EXPECT_GT (Quill::FerrovoxDspProbe::needleValue (loud.dsp), 1.0);

    EngineHarness<double> squeezed;
    squeezed.prepare (44100.0, 441);
    squeezed.dsp.parameterChanged (Quill::indexOf (Quill::Control::thresh), 0.0f);
    const auto tone = sine (1000.0, 0.3, 44100.0, 44100 * 2);
    squeezed.run (stereo (tone, tone), 441);
    EXPECT_LT (squeezed.dsp.getMeterValue (0), 0.6);

    squeezed.dsp.parameterChanged (Quill::indexOf (Quill::Control::power), 0.0f);
    EXPECT_EQ (squeezed.dsp.getMeterValue (0), 0.0);
}

// A sine just below the base-rate Nyquist frequency, driven into the tubes: its harmonics lie
// above Nyquist and must not fold back into the audio band. Without oversampling (192 kHz) the
// third harmonic's fold-back is plain to see, which shows the measurement can find one.
TEST (SignalPath, OversamplingKeepsTheTubesHarmonicsFromFoldingBack)
{
    // Correlates the second half of the signal with a complex exponential at a single frequency.
    // The factor 2/N makes a sine of amplitude A read close to A, so ratios against the
    // fundamental give harmonic levels.
    const auto amplitudeAt = [] (const std::vector<double>& s, double frequency, double rate) {
        std::complex<double> sum = 0.0;
        const size_t from = s.size() / 2;
        for (size_t i = from; i < s.size(); ++i)
            sum += s[i] * std::polar (1.0, -2.0 * M_PI * frequency * (double) i / rate);
        return 2.0 * std::abs (sum) / (double) (s.size() - from);
    };
    const struct
    {
        double rate;
        double worstFoldBack;
    } cases[] = { { 44100.0, -65.0 }, { 96000.0, -65.0 }, { 192000.0, +100.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        EngineHarness<double> h;
        h.prepare (c.rate, 512);
        h.dsp.parameterChanged (Quill::indexOf (Quill::Control::input), 0.75f); // +12 dB of drive
        // Half a second of sine at 0.45 of the sample rate, e.g. 19845 Hz at 44.1 kHz; only the
        // left output is analysed.
        const auto in = sine (0.45 * c.rate, 0.5, c.rate, (size_t) c.rate / 2);
        const auto out = h.run (stereo (in, in), 512)[0];
        const double fundamental = amplitudeAt (out, 0.45 * c.rate, c.rate);
        // 2 × 0.45 fs folds to 0.1 fs, 3 × 0.45 fs to 0.35 fs.
        const double second = decibels (amplitudeAt (out, 0.1 * c.rate, c.rate) / fundamental);
        const double third = decibels (amplitudeAt (out, 0.35 * c.rate, c.rate) / fundamental);
        EXPECT_LT (second, c.worstFoldBack);
        EXPECT_LT (third, c.worstFoldBack);
        if (c.rate == 192000.0)
            EXPECT_GT (third, -50.0);
    }
}
