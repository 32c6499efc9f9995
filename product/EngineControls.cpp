#include "EngineControls.h"

#include "shared/dsp/Math.h"

#include <algorithm>
#include <cstdint>

namespace Quill
{

namespace
{
// Continuous controls glide with this time constant.
constexpr double controlGlideSeconds = 0.05;
// Lim mode switches a quarter of the limit divider into the detector bias.
constexpr double limitModeShare = 0.25;

// The side-chain's gain: +18 dB at 0, -30 dB at 1. It and the threshold shown always add up to
// -30 dB; it is computed from the raw value, not from the threshold, to keep its bits.
constexpr int maxSideChainGainDecibels = 18;
constexpr double sideChainGainRangeDecibels = 48.0;

// The loop's idle bound takes the side-chain gain to stay below Circuit::maxThresholdGain, 8:
// 10^(dB/20) < 8 is 10^dB < 8^20 = 2^60.
constexpr std::uint64_t powerOfTen (int n)
{
    return n == 0 ? 1 : 10 * powerOfTen (n - 1);
}
static_assert (Circuit::maxThresholdGain == 8.0 && powerOfTen (maxSideChainGainDecibels) < (std::uint64_t { 1 } << 60));

double decibelsToGain (double decibels) noexcept
{
    return DSP::Math::pow (10.0, decibels / 20.0);
}

double sideChainGainDecibels (float v) noexcept
{
    return (double) maxSideChainGainDecibels - sideChainGainRangeDecibels * (double) v;
}

// Switch values arrive as choice indexes; anything unexpected (negative, NaN, huge) must still
// give a valid index.
int choiceIndex (float value, Control control) noexcept
{
    const int maxIndex = infoFor (control).numChoices - 1;
    if (! (value > 0.0f))
        return 0;
    if (value >= (float) maxIndex)
        return maxIndex;
    return (int) value;
}
} // namespace

void EngineControls::prepare (double sampleRate, double newOversampledRate) noexcept
{
    smoother.setTimeConstant (controlGlideSeconds, sampleRate);
    oversampledRate = newOversampledRate;
    // Until the processor re-sends the user's values, the controls stand at their defaults.
    applyDefaults();
}

void EngineControls::applyDefaults() noexcept
{
    for (const auto& info : controlTable)
        apply (info.control, info.defaultValue);
}

void EngineControls::setFilterTarget (std::size_t firstSlot, const CoefficientSet& c) noexcept
{
    auto& t = smoother.targets;
    t[firstSlot + 0] = c.b0;
    t[firstSlot + 1] = c.b1;
    t[firstSlot + 2] = c.a1;
    t[firstSlot + 3] = c.b2;
    t[firstSlot + 4] = c.a2;
}

// Listening to the side-chain forces unity gains and a fully wet signal.
void EngineControls::updateGainTargets() noexcept
{
    auto& t = smoother.targets;
    const bool listening = raw.listen > 0.5f;
    t[inputGain] = listening ? 1.0 : decibelsToGain (ControlUnits::gainDecibels (raw.input));
    t[makeUpGain] = listening ? 1.0 : decibelsToGain (ControlUnits::gainDecibels (raw.makeUp));
    t[mix] = listening ? 1.0 : (double) raw.mix;
    t[listen] = listening ? 1.0 : 0.0;
}

// The discharge time constant is the sum of both times.
void EngineControls::updateTimeCoefficients() noexcept
{
    const double attackTime = ControlUnits::attackSeconds (raw.attack);
    const double releaseTime = ControlUnits::releaseSeconds (raw.release);
    attack = 1.0 - DSP::Math::exp (-1.0 / (oversampledRate * attackTime));
    release = 1.0 - DSP::Math::exp (-1.0 / (oversampledRate * (attackTime + releaseTime)));
}

void EngineControls::apply (Control control, float value) noexcept
{
    auto& t = smoother.targets;
    const double maxFrequency = DSP::maxFilterFrequency (oversampledRate);
    switch (control)
    {
        case Control::power:
            powerOn.store (value > 0.5f, std::memory_order_relaxed);
            t[power] = value > 0.5f ? 1.0 : 0.0;
            break;
        case Control::mode:
            compressionMode = choiceIndex (value, control);
            t[limitBias] = compressionMode != 0 ? limitModeShare : 0.0;
            break;
        case Control::link:
            t[stereoLink] = value > 0.5f ? 1.0 : 0.0;
            break;
        case Control::input:
            raw.input = value;
            updateGainTargets();
            break;
        case Control::makeUp:
            raw.makeUp = value;
            updateGainTargets();
            break;
        case Control::thresh:
            t[thresholdGain] = decibelsToGain (sideChainGainDecibels (value));
            break;
        case Control::attack:
            raw.attack = value;
            updateTimeCoefficients();
            break;
        case Control::release:
            raw.release = value;
            updateTimeCoefficients();
            break;
        case Control::mix:
            raw.mix = value;
            updateGainTargets();
            break;
        case Control::scHigh:
            if (oversampledRate > 0.0)
                setFilterTarget (scHighPass, DSP::secondOrderHighPass (std::min (ControlUnits::scHighHertz (value), maxFrequency),
                                                                       oversampledRate, Circuit::sideChainTwoQ));
            break;
        case Control::scLow:
            if (oversampledRate > 0.0)
                setFilterTarget (scLowPass, DSP::secondOrderLowPass (std::min (ControlUnits::scLowHertz (value), maxFrequency),
                                                                     oversampledRate, Circuit::sideChainTwoQ));
            break;
        case Control::scListen:
            raw.listen = value;
            updateGainTargets();
            break;
        case Control::vuMode:
            vuMode = choiceIndex (value, control);
            break;
    }
}

} // namespace Quill
