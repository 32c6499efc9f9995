#include "product/Dsp.h"
#include "shared/dsp/Filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Quill::FerrovoxDsp;
namespace DSP = Quill::DSP;

namespace
{
struct Prepared : ::testing::Test
{
    FerrovoxDsp dsp;
    static constexpr double rate = 44100.0;
    static constexpr double fsOS = 176400.0;
    void SetUp() override { dsp.prepareToPlay (rate, 512, 2, 2); }
    double target (std::size_t slot) const { return dsp.getTargetValue (slot); }
};

double dB (double decibels)
{
    return std::pow (10.0, decibels / 20.0);
}
} // namespace

TEST_F (Prepared, GainControlsSpanPlusMinus24Decibels)
{
    const struct { float value; double gain; } cases[] = {
        { 0.0f, 0.063095734448019331 }, { 0.5f, 1.0 }, { 0.75f, dB (12.0) }, { 1.0f, 15.848931924611133 },
    };
    for (const auto& c : cases)
    {
        dsp.parameterChanged (FerrovoxDsp::inputParameter, c.value);
        dsp.parameterChanged (FerrovoxDsp::makeUpParameter, c.value);
        EXPECT_EQ (target (FerrovoxDsp::inputGain), c.gain) << c.value;
        EXPECT_EQ (target (FerrovoxDsp::makeUpGain), c.gain) << c.value;
    }
}

TEST_F (Prepared, ThresholdAndDisplayedThresholdAddUpToMinus30Decibels)
{
    const struct { float value; double gain; } cases[] = {
        { 0.0f, dB (18.0) }, { 0.5f, dB (-6.0) }, { 1.0f, 0.03162277660168379 },
    };
    for (const auto& c : cases)
    {
        dsp.parameterChanged (FerrovoxDsp::thresholdParameter, c.value);
        EXPECT_EQ (target (FerrovoxDsp::thresholdGain), c.gain) << c.value;
        const double displayed = 48.0 * c.value - 48.0;
        EXPECT_NEAR (20.0 * std::log10 (target (FerrovoxDsp::thresholdGain)) + displayed, -30.0, 1.0e-12);
    }
}

TEST_F (Prepared, AttackAndReleaseSetTheControlVoltageCoefficients)
{
    const struct { float attack; float release; double attackTime; double releaseTime; } cases[] = {
        { 0.0f, 0.0f, 0.01, 0.25 }, { 1.0f, 1.0f, 0.1, 2.5 }, { 0.5f, 0.25f, 0.0316227766016838, 0.25 * std::pow (10.0, 0.25) },
    };
    for (const auto& c : cases)
    {
        dsp.parameterChanged (FerrovoxDsp::attackParameter, c.attack);
        dsp.parameterChanged (FerrovoxDsp::releaseParameter, c.release);
        EXPECT_NEAR (dsp.getAttackCoefficient(), 1.0 - std::exp (-1.0 / (fsOS * c.attackTime)), 1.0e-15);
        EXPECT_NEAR (dsp.getReleaseCoefficient(), 1.0 - std::exp (-1.0 / (fsOS * (c.attackTime + c.releaseTime))), 1.0e-15);
    }
}

TEST_F (Prepared, AttackAtItsDefaultReproducesThePreparedCoefficients)
{
    const double attack = dsp.getAttackCoefficient();
    const double release = dsp.getReleaseCoefficient();
    dsp.parameterChanged (FerrovoxDsp::attackParameter, 0.5f);
    EXPECT_NEAR (dsp.getAttackCoefficient(), attack, 1.0e-17);
    EXPECT_NEAR (dsp.getReleaseCoefficient(), release, 1.0e-17);
}

TEST_F (Prepared, SideChainCornersFollowTheirExponentialScales)
{
    const struct { float value; double high; double low; } cases[] = {
        { 0.0f, 19.999999999999996, 100.0 }, { 0.5f, 20.0 * std::sqrt (600.0), 100.0 * std::sqrt (200.0) },
        { 1.0f, 11999.999999999993, 19999.99999999998 },
    };
    for (const auto& c : cases)
    {
        dsp.parameterChanged (FerrovoxDsp::scHighParameter, c.value);
        dsp.parameterChanged (FerrovoxDsp::scLowParameter, c.value);
        const auto hp = DSP::secondOrderHighPass (c.high, fsOS, 1.4142135623730951);
        const auto lp = DSP::secondOrderLowPass (c.low, fsOS, 1.4142135623730951);
        EXPECT_NEAR (target (FerrovoxDsp::scHighPass + 0), hp.b0, 1.0e-12);
        EXPECT_NEAR (target (FerrovoxDsp::scHighPass + 2), hp.a1, 1.0e-12);
        EXPECT_NEAR (target (FerrovoxDsp::scHighPass + 4), hp.a2, 1.0e-12);
        EXPECT_NEAR (target (FerrovoxDsp::scLowPass + 0), lp.b0, 1.0e-15);
        EXPECT_NEAR (target (FerrovoxDsp::scLowPass + 2), lp.a1, 1.0e-12);
    }
    dsp.parameterChanged (FerrovoxDsp::scLowParameter, 1.0f);
    EXPECT_EQ (target (FerrovoxDsp::scLowPass), DSP::secondOrderLowPass (19999.99999999998, fsOS, 1.4142135623730951).b0)
        << "20 kHz stays below 0.995 of Nyquist at 176.4 kHz";
}

TEST_F (Prepared, ListeningForcesUnityGainsUntilItEnds)
{
    dsp.parameterChanged (FerrovoxDsp::scListenParameter, 1.0f);
    dsp.parameterChanged (FerrovoxDsp::inputParameter, 1.0f);
    dsp.parameterChanged (FerrovoxDsp::makeUpParameter, 0.0f);
    dsp.parameterChanged (FerrovoxDsp::mixParameter, 0.25f);
    EXPECT_EQ (target (FerrovoxDsp::inputGain), 1.0);
    EXPECT_EQ (target (FerrovoxDsp::makeUpGain), 1.0);
    EXPECT_EQ (target (FerrovoxDsp::mix), 1.0);
    EXPECT_EQ (target (FerrovoxDsp::listen), 1.0);

    dsp.parameterChanged (FerrovoxDsp::scListenParameter, 0.0f);
    EXPECT_EQ (target (FerrovoxDsp::inputGain), 15.848931924611133);
    EXPECT_EQ (target (FerrovoxDsp::makeUpGain), 0.063095734448019331);
    EXPECT_EQ (target (FerrovoxDsp::mix), 0.25);
    EXPECT_EQ (target (FerrovoxDsp::listen), 0.0);
}

TEST_F (Prepared, SwitchesAndChoices)
{
    const struct { int index; float value; std::size_t slot; double expected; } cases[] = {
        { FerrovoxDsp::powerParameter, 0.0f, FerrovoxDsp::power, 0.0 },
        { FerrovoxDsp::powerParameter, 1.0f, FerrovoxDsp::power, 1.0 },
        { FerrovoxDsp::modeParameter, 1.0f, FerrovoxDsp::limitBias, 0.25 },
        { FerrovoxDsp::modeParameter, 0.0f, FerrovoxDsp::limitBias, 0.0 },
        { FerrovoxDsp::modeParameter, 3.0f, FerrovoxDsp::limitBias, 0.25 },
        { FerrovoxDsp::linkParameter, 0.0f, FerrovoxDsp::stereoLink, 0.0 },
        { FerrovoxDsp::linkParameter, 1.0f, FerrovoxDsp::stereoLink, 1.0 },
    };
    for (const auto& c : cases)
    {
        dsp.parameterChanged (c.index, c.value);
        EXPECT_EQ (target (c.slot), c.expected) << "index " << c.index << " value " << c.value;
    }

    dsp.parameterChanged (FerrovoxDsp::powerParameter, 0.0f);
    EXPECT_EQ (dsp.getMeterValue (0), 0.0) << "the needle drops at once when power goes off";
}

TEST_F (Prepared, VuModeIsAlwaysAValidReading)
{
    const struct { float value; int mode; } cases[] = {
        { 0.0f, 0 }, { 1.0f, 1 }, { 2.0f, 2 }, { 2.9f, 2 }, { 7.0f, 2 }, { -1.0f, 0 },
        { std::numeric_limits<float>::infinity(), 1 }, { std::numeric_limits<float>::quiet_NaN(), 1 },
    };
    for (const auto& c : cases)
    {
        dsp.parameterChanged (FerrovoxDsp::vuModeParameter, 1.0f);
        dsp.parameterChanged (FerrovoxDsp::vuModeParameter, c.value);
        EXPECT_EQ (dsp.getVuMode(), c.mode) << c.value;
    }
}

TEST_F (Prepared, NonFiniteAndUnknownParametersChangeNothing)
{
    dsp.parameterChanged (FerrovoxDsp::inputParameter, std::numeric_limits<float>::quiet_NaN());
    dsp.parameterChanged (FerrovoxDsp::thresholdParameter, std::numeric_limits<float>::infinity());
    dsp.parameterChanged (13, 1.0f);
    dsp.parameterChanged (-1, 1.0f);
    EXPECT_EQ (target (FerrovoxDsp::inputGain), 1.0);
    EXPECT_EQ (target (FerrovoxDsp::thresholdGain), 0.03162277660168379);
}

TEST (DspRectifier, SquareLawBelowFourHeldFromFourUp)
{
    const struct { double d; double r; } cases[] = {
        { -4.0, 0.0 }, { -3.0, 1.0 }, { 0.0, 16.0 }, { 3.5, 56.25 }, { 4.0, 64.0 }, { 10.0, 64.0 }, { 1.0e300, 64.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FerrovoxDsp::rectify (c.d), c.r) << c.d;

    // Continuous at the boundary, and each half keeps its sign.
    EXPECT_NEAR (FerrovoxDsp::rectify (std::nextafter (4.0, 0.0)), FerrovoxDsp::rectify (4.0), 1.0e-12);
    for (double d = -4.0; d < 20.0; d += 0.125)
        EXPECT_GE (FerrovoxDsp::rectify (d), 0.0);
}
