#pragma once

#include "Parameters.h"
#include "SaturationStage.h"
#include "TubeLoop.h"
#include "VuNeedle.h"
#include "shared/dsp/ControlSmoother.h"
#include "shared/dsp/Lanes.h"

#include <atomic>
#include <cstddef>

namespace Quill
{

// What the controls set: the targets the smoothed values glide to (gains, switches and the
// side-chain filters' coefficients), the time coefficients, and the switches that act at once.
class EngineControls
{
public:
    // A side-chain filter glides its coefficients (b0, b1, a1, b2, a2), one slot each.
    static constexpr std::size_t filterSlots = sizeof (CoefficientSet) / sizeof (double);

    // The smoothed values in slot order, each starting where the one before ends: a value takes
    // one slot, a filter filterSlots.
    enum Slot : std::size_t
    {
        power = 0,
        inputGain = power + 1,
        stereoLink = inputGain + 1,
        thresholdGain = stereoLink + 1,
        limitBias = thresholdGain + 1,
        makeUpGain = limitBias + 1,
        mix = makeUpGain + 1,
        scHighPass = mix + 1,
        scLowPass = scHighPass + filterSlots,
        listen = scLowPass + filterSlots,
        numSlots = listen + 1
    };

    using Smoother = DSP::ControlSmoother<numSlots>;
    using Frame = Smoother::Frame;

    // Without a rate the time coefficients come out as 1 and the filters wait for one.
    EngineControls() noexcept { applyDefaults(); }

    // The glide's and the coefficients' rates; every control back at its default.
    void prepare (double sampleRate, double oversampledRate) noexcept;
    void apply (Control control, float value) noexcept;
    void applyDefaults() noexcept;

    // The smoothed values: snapped to their targets, or one glide step on.
    void snap() noexcept { smoother.snap(); }
    void glide (const Frame& from, Frame& to) const noexcept { smoother.step (from, to); }
    void glide() noexcept { smoother.step (smoother.current, smoother.current); }
    const Frame& current() const noexcept { return smoother.current; }
    void setCurrent (const Frame& frame) noexcept { smoother.current = frame; }
    // Whether one more glide step leaves every smoothed value bitwise where it is.
    bool rests() const noexcept { return smoother.rests(); }

    TubeLoopControls loopControls (const Frame& frame) const noexcept
    {
        return { frame[inputGain], frame[stereoLink], frame[thresholdGain], frame[limitBias], frame[listen], &frame[scHighPass], &frame[scLowPass], attack, release };
    }

    // The output side after the output stage: the stage's gain, make-up, mix and power. `mixed`
    // is the signal before the power switch, which the output reading shows.
    template <typename Lane>
    static Lane finishOutput (Lane stageOutput, Lane dry, const Frame& frame, Lane& mixed) noexcept
    {
        using DSP::splat;
        const Lane wet = stageOutput * splat<Lane> (SaturationStage::outputScale) * splat<Lane> (frame[makeUpGain]);
        mixed = dry + (wet - dry) * splat<Lane> (frame[mix]);
        return dry + (mixed - dry) * splat<Lane> (frame[power]);
    }

    // Read by the message thread.
    bool isPowerOn() const noexcept { return powerOn.load (std::memory_order_relaxed); }
    int needleSource() const noexcept { return vuMode; }

private:
    friend struct FerrovoxDspProbe;

    // The last raw values of the controls whose targets combine several of them.
    struct RawControls
    {
        float input = 0.5f;
        float makeUp = 0.5f;
        float listen = 0.0f;
        float mix = 1.0f;
        float attack = 0.5f;
        float release = 0.5f;
    };

    void updateGainTargets() noexcept;
    void updateTimeCoefficients() noexcept;
    void setFilterTarget (std::size_t firstSlot, const CoefficientSet& c) noexcept;

    Smoother smoother;
    RawControls raw;
    double oversampledRate = 0.0;
    double attack = 1.0;
    double release = 1.0;
    std::atomic<bool> powerOn { true };
    int compressionMode = 0;
    int vuMode = VuNeedle::gainReduction;
};

} // namespace Quill
