#include "EngineHarness.h"
#include "shared/dsp/Filters.h"

#include <gtest/gtest.h>

#include <cmath>

using Quill::FerrovoxDsp;
namespace DSP = Quill::DSP;

namespace
{
constexpr double idleDetector = 4.612458917467217;

void expectSameCoefficients (const Quill::CoefficientSet& a, const Quill::CoefficientSet& b)
{
    EXPECT_EQ (a.b0, b.b0);
    EXPECT_EQ (a.b1, b.b1);
    EXPECT_EQ (a.a1, b.a1);
    EXPECT_EQ (a.b2, b.b2);
    EXPECT_EQ (a.a2, b.a2);
}
} // namespace

TEST (DspPrepare, ConstructionStateMatchesTheParameterDefaults)
{
    FerrovoxDsp dsp;
    EXPECT_EQ (dsp.latencySamples, 32);
    EXPECT_EQ (dsp.sampleRate, 0.0);
    EXPECT_FALSE (dsp.isPrepared());
    EXPECT_EQ (dsp.getTargetValue (FerrovoxDsp::power), 1.0);
    EXPECT_EQ (dsp.getTargetValue (FerrovoxDsp::inputGain), 1.0);
    EXPECT_EQ (dsp.getTargetValue (FerrovoxDsp::stereoLink), 1.0);
    EXPECT_EQ (dsp.getTargetValue (FerrovoxDsp::thresholdGain), 0.03162277660168379);
    EXPECT_EQ (dsp.getTargetValue (FerrovoxDsp::limitBias), 0.0);
    EXPECT_EQ (dsp.getTargetValue (FerrovoxDsp::makeUpGain), 1.0);
    EXPECT_EQ (dsp.getTargetValue (FerrovoxDsp::mix), 1.0);
    EXPECT_EQ (dsp.getTargetValue (FerrovoxDsp::listen), 0.0);
    EXPECT_EQ (dsp.getAttackCoefficient(), 1.0);
    EXPECT_EQ (dsp.getReleaseCoefficient(), 1.0);
    EXPECT_EQ (dsp.getVuMode(), 1);
    EXPECT_EQ (dsp.getHostMeterValue (0), 0.0);
}

TEST (DspPrepare, FixedCoefficientsFollowTheRate)
{
    const struct { double rate; int factor; } cases[] = { { 44100.0, 4 }, { 48000.0, 4 }, { 88200.0, 2 }, { 96000.0, 2 }, { 192000.0, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        FerrovoxDsp dsp;
        dsp.prepareToPlay (c.rate, 512, 2, 2);
        const double fsOS = c.factor * c.rate;
        EXPECT_EQ (dsp.getOversamplingFactor(), c.factor);
        EXPECT_EQ (dsp.getSmoothingCoefficient(), 1.0 - std::exp (-1.0 / (0.05 * c.rate)));
        expectSameCoefficients (dsp.getStageHighPass(), DSP::firstOrderHighPass (3.4, fsOS));
        expectSameCoefficients (dsp.getInterstageHighPass(), DSP::firstOrderHighPass (0.7234315595086153, fsOS));
        expectSameCoefficients (dsp.getDetectorHighPass(), DSP::firstOrderHighPass (32.88325270493706, fsOS));
        expectSameCoefficients (dsp.getVuFilter(), DSP::secondOrderLowPass (2.0, c.rate, 0.9));
        EXPECT_EQ (dsp.getAttackCoefficient(), 1.0 - std::exp (-1.0 / (fsOS * 0.0316227766016838)));
        EXPECT_EQ (dsp.getReleaseCoefficient(), 1.0 - std::exp (-1.0 / (fsOS * 0.8221921916437788)));
        EXPECT_EQ (dsp.getSmoothedValue (FerrovoxDsp::scHighPass),
                   DSP::secondOrderHighPass (19.999999999999996, fsOS, 1.4142135623730951).b0);
        EXPECT_EQ (dsp.getSmoothedValue (FerrovoxDsp::scLowPass + 4),
                   DSP::secondOrderLowPass (19999.99999999998, fsOS, 1.4142135623730951).a2);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (dsp.getDetectorState (0, ch), idleDetector);
            EXPECT_EQ (dsp.getDetectorState (1, ch), idleDetector);
        }
        EXPECT_EQ (dsp.getDryDelay()->getSize(), 32);
        EXPECT_EQ (dsp.getDryDelay()->getNumChannels(), 2);
    }
}

TEST (DspPrepare, VeryLowRatesClampFiltersBelowNyquist)
{
    FerrovoxDsp dsp;
    dsp.prepareToPlay (4000.0, 64, 1, 1);   // 4x gives 16 kHz; the 20 kHz side-chain corner must clamp
    const double fMax = 0.995 * 0.5 * 16000.0;
    EXPECT_EQ (dsp.getSmoothedValue (FerrovoxDsp::scLowPass), DSP::secondOrderLowPass (fMax, 16000.0, 1.4142135623730951).b0);
    EXPECT_EQ (dsp.getVuFilter().b0, DSP::secondOrderLowPass (2.0, 4000.0, 0.9).b0);
}

TEST (DspPrepare, SameSettingsKeepControlsButResetRunningState)
{
    EngineHarness<double> h;
    h.prepare (44100.0, 256);
    h.dsp.parameterChanged (FerrovoxDsp::inputParameter, 0.75f);
    h.dsp.parameterChanged (FerrovoxDsp::vuModeParameter, 2.0f);
    for (auto& ch : h.channels)
        for (size_t i = 0; i < ch.size(); ++i)
            ch[i] = 0.5 * std::sin (0.05 * (double) i);
    h.process (250);
    ASSERT_NE (h.dsp.getDryDelay()->getWritePosition (0), 0);

    h.dsp.prepareToPlay (44100.0, 256, 2, 2);
    EXPECT_EQ (h.dsp.getTargetValue (FerrovoxDsp::inputGain), std::pow (10.0, 12.0 / 20.0));
    EXPECT_EQ (h.dsp.getSmoothedValue (FerrovoxDsp::inputGain), h.dsp.getTargetValue (FerrovoxDsp::inputGain));
    EXPECT_EQ (h.dsp.getVuMode(), 2);
    EXPECT_EQ (h.dsp.getDryDelay()->getWritePosition (0), 0);
    EXPECT_EQ (h.dsp.getControlVoltage (0), 0.0);
    EXPECT_EQ (h.dsp.getDetectorState (1, 1), idleDetector);
    EXPECT_EQ (h.dsp.getRawMeterValue(), 0.0) << "out of GR mode the needle rests at 0";
}

TEST (DspPrepare, ChangedSettingsResetControlsToDefaults)
{
    const struct { double rate; int block; int ins; int outs; } changes[] = {
        { 48000.0, 256, 2, 2 }, { 44100.0, 128, 2, 2 }, { 44100.0, 256, 1, 2 }, { 44100.0, 256, 2, 1 },
    };
    for (const auto& c : changes)
    {
        FerrovoxDsp dsp;
        dsp.prepareToPlay (44100.0, 256, 2, 2);
        dsp.parameterChanged (FerrovoxDsp::inputParameter, 1.0f);
        dsp.parameterChanged (FerrovoxDsp::vuModeParameter, 0.0f);
        dsp.prepareToPlay (c.rate, c.block, c.ins, c.outs);
        EXPECT_EQ (dsp.getTargetValue (FerrovoxDsp::inputGain), 1.0);
        EXPECT_EQ (dsp.getVuMode(), 1);
        EXPECT_EQ (dsp.getRawMeterValue(), 0.7071067811865476);
    }
}

TEST (DspPrepare, ARateOneUlpAwayCountsAsUnchanged)
{
    // The processor forwards nothing again for such a rate, so the engine must keep its controls.
    FerrovoxDsp dsp;
    dsp.prepareToPlay (48000.0, 512, 2, 2);
    dsp.parameterChanged (FerrovoxDsp::inputParameter, 1.0f);
    dsp.prepareToPlay (std::nextafter (48000.0, 1.0e9), 512, 2, 2);
    EXPECT_EQ (dsp.getTargetValue (FerrovoxDsp::inputGain), 15.848931924611133);
    dsp.prepareToPlay (48000.0 * (1.0 + 1.0e-12), 512, 2, 2);
    EXPECT_EQ (dsp.getTargetValue (FerrovoxDsp::inputGain), 1.0) << "a real change still resets";
}

TEST (DspPrepare, FirstValuesAfterAPreparationLandWithoutAGlide)
{
    EngineHarness<double> h;
    h.prepare (48000.0, 64);
    h.dsp.parameterChanged (FerrovoxDsp::mixParameter, 0.0f);
    h.dsp.parameterChanged (FerrovoxDsp::powerParameter, 0.0f);
    h.process (1);
    EXPECT_EQ (h.dsp.getSmoothedValue (FerrovoxDsp::mix), 0.0);
    EXPECT_EQ (h.dsp.getSmoothedValue (FerrovoxDsp::power), 0.0);

    // Later changes glide.
    h.dsp.parameterChanged (FerrovoxDsp::mixParameter, 1.0f);
    h.process (1);
    const double k = h.dsp.getSmoothingCoefficient();
    EXPECT_EQ (h.dsp.getSmoothedValue (FerrovoxDsp::mix), 0.0 + (1.0 - 0.0) * k);
}

TEST (DspPrepare, MeterRestsAtRootHalfInGainReductionMode)
{
    FerrovoxDsp dsp;
    dsp.prepareToPlay (44100.0, 512, 2, 2);
    EXPECT_EQ (dsp.getMeterValue (0), 0.7071067690849304);
    EXPECT_EQ (dsp.getMeterValue (5), dsp.getMeterValue (0));
}

TEST (DspPrepare, UnpreparedOrInvalidEngineLeavesBuffersAlone)
{
    for (const double rate : { 0.0, -44100.0, std::nan (""), HUGE_VAL })
    {
        FerrovoxDsp dsp;
        dsp.prepareToPlay (rate, 64, 2, 2);
        EXPECT_FALSE (dsp.isPrepared());
        dsp.parameterChanged (FerrovoxDsp::inputParameter, 1.0f);
        std::vector<float> left (64, 0.25f), right (64, 0.25f);
        float* channels[] = { left.data(), right.data() };
        dsp.processFloat (64, channels, channels);
        dsp.processBypassedFloat (64, channels, channels);
        EXPECT_EQ (left[10], 0.25f);
    }
}
