// What a preparation does: the oversampling for each rate, the fixed filters' corners measured
// from their impulse responses, and which preparations keep the user's controls.

#include "EngineHarness.h"
#include "EngineProbe.h"
#include "FilterResponse.h"

#include <gtest/gtest.h>

#include <cmath>

using Probe = Quill::FerrovoxDspProbe;
using Quill::Control;
using Quill::FerrovoxDsp;
using Quill::indexOf;

namespace
{
// Sends each control's default through the same parameterChanged path a host uses, in table order.
void setEveryControlToItsDefault (FerrovoxDsp& dsp)
{
    for (const auto& info : Quill::controlTable)
        dsp.parameterChanged (indexOf (info.control), info.defaultValue);
}
} // namespace

TEST (DspPrepare, APreparedEngineStandsAtEveryControlsDefault)
{
    FerrovoxDsp fresh;
    // Latency is reported before any preparation.
    EXPECT_EQ (fresh.latencySamples, 32) << "reported from construction on";
    EXPECT_FALSE (fresh.isPrepared());
    fresh.prepareToPlay (44100.0, 512, 2, 2);

    FerrovoxDsp told;
    told.prepareToPlay (44100.0, 512, 2, 2);
    told.parameterChanged (indexOf (Control::input), 0.9f);
    // input is changed first, so the defaults must actually overwrite a value.
    setEveryControlToItsDefault (told);
    // A freshly prepared engine must already hold every default.
    EXPECT_EQ (Probe::controlState (fresh), Probe::controlState (told));
    EXPECT_EQ (fresh.getHostMeterValue (0), 0.0);
}

// The engine runs the factor its rate asks for (the rule itself is the oversampling's own test),
// and so never runs its tubes above 200 kHz.
TEST (DspPrepare, RunsTheOversamplingItsRateAsksFor)
{
    // Includes rates on both sides of 50 kHz and 100 kHz, so several oversampling factors are
    // covered.
    for (const double rate : { 22050.0, 44100.0, 48000.0, 49999.0, 50000.0, 96000.0, 100000.0, 192000.0 })
    {
        FerrovoxDsp dsp;
        dsp.prepareToPlay (rate, 512, 2, 2);
        EXPECT_EQ (Probe::oversamplingFactor (dsp), Quill::DSP::oversamplingFactorFor (rate)) << rate;
        // For example, 192 kHz × 2 = 384 kHz, so 192 kHz may only run at factor 1.
        EXPECT_LE (rate * Probe::oversamplingFactor (dsp), 200000.0) << rate;
    }
}

// Corners as the model has them: the saturation stages' high-pass is designed for the
// oversampled rate but runs at the base rate, so it sits at 3.4 Hz / factor there.
TEST (DspPrepare, FixedFiltersHaveTheirCornersAtEveryRate)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        FerrovoxDsp dsp;
        dsp.prepareToPlay (rate, 512, 2, 2);
        // The rate the interstage and detector high-passes are designed and run at.
        const double oversampled = Probe::oversamplingFactor (dsp) * rate;
        // Each entry pairs a filter's coefficients with its expected corner and the rate it runs
        // at. At factor 4, for example, the saturation high-pass sits at 3.4 / 4 = 0.85 Hz.
        const struct
        {
            const char* what;
            Quill::CoefficientSet filter;
            double corner;
            double runRate;
        } filters[] = {
            { "saturation high-pass", Probe::stageHighPass (dsp), 3.4 / Probe::oversamplingFactor (dsp), rate },
            { "interstage high-pass", Probe::interstageHighPass (dsp), 0.7234315595086153, oversampled },
            { "detector high-pass", Probe::detectorHighPass (dsp), 32.88325270493706, oversampled },
            { "needle low-pass", Probe::needleFilter (dsp), 2.0, rate },
        };
        for (const auto& f : filters)
        {
            SCOPED_TRACE (f.what);
            // The needle is a Q 0.45 section: 2 Hz is its design frequency, not its -3 dB point.
            const double expected = std::string (f.what) == "needle low-pass" ? -20.0 * std::log10 (1.0 / 0.45)
                                                                              : FilterResponse::halfPowerDecibels;
            // A second-order low-pass has gain Q at its design frequency, so the needle's expected
            // level is 20 log10 0.45 ≈ -6.94 dB.
            EXPECT_NEAR (FilterResponse::decibelsAt (f.filter, f.corner, f.runRate), expected, 0.01);
        }
    }
}

TEST (DspPrepare, CornersAboveNyquistAreKeptJustBelowIt)
{
    // At 4 kHz, 4x gives 16 kHz: the 20 kHz side-chain low-pass and the 2 Hz needle at a
    // tiny rate must still be stable filters.
    FerrovoxDsp dsp;
    // Mono at 4 kHz; the low-pass corner lies beyond the 8 kHz Nyquist of the 16 kHz run rate.
    dsp.prepareToPlay (4000.0, 64, 1, 1);
    const auto lowPass = Probe::sideChainLowPass (dsp);
    EXPECT_TRUE (std::isfinite (lowPass.b0) && std::isfinite (lowPass.a1) && std::isfinite (lowPass.a2));
    // For a stable second-order section, |a2| must be below 1, since a2 is the product of the
    // poles.
    EXPECT_LT (std::abs (lowPass.a2), 1.0) << "poles inside the unit circle";
    // At 7999 Hz, just under Nyquist, the response must still be at least 20 dB down.
    EXPECT_LT (FilterResponse::decibelsAt (lowPass, 7999.0, 16000.0), -20.0) << "still a low-pass near Nyquist";
}

TEST (DspPrepare, SameSettingsKeepControlsButResetRunningState)
{
    EngineHarness<double> h;
    h.prepare (44100.0, 256);
    h.dsp.parameterChanged (indexOf (Control::input), 0.75f);
    h.dsp.parameterChanged (indexOf (Control::thresh), 0.0f);
    h.dsp.parameterChanged (indexOf (Control::vuMode), 2.0f);
    const auto controls = Probe::controlState (h.dsp);
    for (auto& ch : h.channels)
        for (size_t i = 0; i < ch.size(); ++i)
            ch[i] = 0.5 * std::sin (0.05 * (double) i);
    // 250 samples of sine move the delay's write position and build gain reduction, so the asserts
    // below confirm there is running state to clear.
    h.process (250);
    ASSERT_NE (Probe::dryDelay (h.dsp).getWritePosition (0), 0);
    ASSERT_LT (Probe::controlVoltage (h.dsp, 0), 0.0);

    // The same rate, block size and channel counts as before.
    h.dsp.prepareToPlay (44100.0, 256, 2, 2);
    EXPECT_EQ (Probe::controlState (h.dsp), controls);
    // After preparation the smoothed values jump straight to their targets instead of gliding.
    EXPECT_EQ (Probe::smoothed (h.dsp, Probe::Value::inputGain), Probe::target (h.dsp, Probe::Value::inputGain));
    EXPECT_EQ (Probe::dryDelay (h.dsp).getWritePosition (0), 0);
    EXPECT_EQ (Probe::controlVoltage (h.dsp, 0), 0.0);
    // Channel 1 is checked as well as channel 0, so the reset is not limited to the first channel.
    EXPECT_EQ (Probe::detectorState (h.dsp, 1, 1), Quill::Circuit::idleDetectorState);
    EXPECT_EQ (Probe::needleValue (h.dsp), 0.0) << "out of GR mode the needle rests at 0";
}

TEST (DspPrepare, ChangedSettingsResetControlsToDefaults)
{
    // Prepared anew with each change and never given a value, so it always holds the defaults for
    // that setting.
    FerrovoxDsp reference;
    const struct
    {
        double rate;
        int block;
        int ins;
        int outs;
    } changes[] = {
        { 48000.0, 256, 2, 2 },
        { 44100.0, 128, 2, 2 },
        { 44100.0, 256, 1, 2 },
        { 44100.0, 256, 2, 1 },
    };
    for (const auto& c : changes)
    {
        FerrovoxDsp dsp;
        dsp.prepareToPlay (44100.0, 256, 2, 2);
        dsp.parameterChanged (indexOf (Control::input), 1.0f);
        dsp.parameterChanged (indexOf (Control::vuMode), 0.0f);
        // Changes exactly one of rate, block size, inputs or outputs.
        dsp.prepareToPlay (c.rate, c.block, c.ins, c.outs);
        reference.prepareToPlay (c.rate, c.block, c.ins, c.outs);
        EXPECT_EQ (Probe::controlState (dsp), Probe::controlState (reference));
        // 0.7071067690849304 is √0.5 as a float widened to double, the gain-reduction needle's
        // rest position.
        EXPECT_EQ (dsp.getMeterValue (0), 0.7071067690849304) << "back in GR mode, at rest";
    }
}

TEST (DspPrepare, ARateOneUlpAwayCountsAsUnchanged)
{
    // The processor forwards nothing again for such a rate, so the engine must keep its controls.
    FerrovoxDsp dsp;
    dsp.prepareToPlay (48000.0, 512, 2, 2);
    dsp.parameterChanged (indexOf (Control::input), 1.0f);
    const auto controls = Probe::controlState (dsp);
    // One ulp above 48000 is about 7e-12 Hz higher.
    dsp.prepareToPlay (std::nextafter (48000.0, 1.0e9), 512, 2, 2);
    EXPECT_EQ (Probe::controlState (dsp), controls);
    // A relative change of 1e-12 is 4.8e-8 Hz, thousands of ulps, and must count as a new rate.
    dsp.prepareToPlay (48000.0 * (1.0 + 1.0e-12), 512, 2, 2);
    EXPECT_NE (Probe::controlState (dsp), controls) << "a real change still resets";
}

TEST (DspPrepare, FirstValuesAfterAPreparationLandAtOnceLaterOnesGlideFor50Milliseconds)
{
    const double rate = 48000.0;
    EngineHarness<double> h;
    h.prepare (rate, 64);
    // Values sent before the first sample after preparation land at once on that sample.
    h.dsp.parameterChanged (indexOf (Control::mix), 0.0f);
    h.dsp.parameterChanged (indexOf (Control::power), 0.0f);
    h.process (1);
    EXPECT_EQ (Probe::smoothed (h.dsp, Probe::Value::mix), 0.0);
    EXPECT_EQ (Probe::smoothed (h.dsp, Probe::Value::power), 0.0);

    // A one-pole glide reaches 1 - 1/e of a step after its time constant.
    h.dsp.parameterChanged (indexOf (Control::mix), 1.0f);
    // 0.05 × 48000 = 2400 samples.
    const int timeConstant = (int) std::lround (0.05 * rate);
    h.setBlockLength (1);
    for (int n = 0; n < timeConstant; ++n)
        h.process (1);
    // After one time constant the step from 0 to 1 must have reached 1 - 1/e ≈ 0.632, within 1e-4.
    EXPECT_NEAR (Probe::smoothed (h.dsp, Probe::Value::mix), 1.0 - std::exp (-1.0), 1.0e-4);
}

// Every common rate, and every control through its range at each: the controls' targets stay
// finite.
TEST (DspPrepare, EveryRateAndEveryControlValueGiveFiniteTargets)
{
    constexpr int steps = 100;
    // Covers 13 rates from 8 kHz to 384 kHz, so the oversampling factor and every filter design
    // are exercised at both extremes.
    for (const double rate : { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0 })
    {
        FerrovoxDsp dsp;
        dsp.prepareToPlay (rate, 64, 2, 2);
        for (const auto& info : Quill::controlTable)
        {
            for (int i = 0; i <= steps; ++i)
            {
                // Choice controls cycle through 0 to numChoices - 1; continuous ones step by 0.01.
                // Controls are never reset, so each value is checked on top of all the values set
                // before it.
                const float value = info.kind == Quill::ControlKind::choice ? (float) (i % info.numChoices) : (float) i / (float) steps;
                dsp.parameterChanged (indexOf (info.control), value);
                for (const double target : Probe::controlState (dsp))
                    ASSERT_TRUE (std::isfinite (target)) << rate << " Hz, " << info.id << " at " << value;
            }
        }
    }
}

TEST (DspPrepare, MeterRestsAtRootHalfInGainReductionMode)
{
    FerrovoxDsp dsp;
    dsp.prepareToPlay (44100.0, 512, 2, 2);
    EXPECT_EQ (dsp.getMeterValue (0), 0.7071067690849304);
    // Index 5 lies beyond the two prepared channels and must read the same as channel 0.
    EXPECT_EQ (dsp.getMeterValue (5), dsp.getMeterValue (0));
}

TEST (DspPrepare, UnpreparedOrInvalidEngineLeavesBuffersAlone)
{
    // Zero, negative, NaN and infinite rates must each leave the engine unprepared.
    for (const double rate : { 0.0, -44100.0, std::nan (""), HUGE_VAL })
    {
        FerrovoxDsp dsp;
        dsp.prepareToPlay (rate, 64, 2, 2);
        EXPECT_FALSE (dsp.isPrepared());
        dsp.parameterChanged (indexOf (Control::input), 1.0f);
        std::vector<float> left (64, 0.25f), right (64, 0.25f);
        float* channels[] = { left.data(), right.data() };
        // The same pointers serve as input and output, so any write by the engine would show in
        // left.
        dsp.processFloat (64, channels, channels);
        dsp.processBypassedFloat (64, channels, channels);
        // 0.25 must survive both calls, including the bypassed one.
        EXPECT_EQ (left[10], 0.25f);
    }
}
