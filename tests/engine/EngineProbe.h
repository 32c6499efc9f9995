#pragma once

// Tests look inside the engine through this probe alone; everything else they learn by
// measuring what comes out.

#include "product/Dsp.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace Quill
{

struct FerrovoxDspProbe
{
    enum class Value
    {
        inputGain,
        makeUpGain,
        thresholdGain,
        mix,
        listen,
        power
    };

    // Everything the controls set: glide targets, time coefficients and the switches that act
    // at once. Two engines given the same values by any route agree on all of it.
    static std::vector<double> controlState (const FerrovoxDsp& dsp)
    {
        const auto& c = dsp.parts.controls;
        std::vector<double> state (c.smoother.targets.begin(), c.smoother.targets.end());
        state.push_back (c.attack);
        state.push_back (c.release);
        state.push_back (c.powerOn.load() ? 1.0 : 0.0);
        state.push_back ((double) c.compressionMode);
        state.push_back ((double) c.vuMode);
        return state;
    }

    static double target (const FerrovoxDsp& dsp, Value v) { return dsp.parts.controls.smoother.targets[slotOf (v)]; }
    static double smoothed (const FerrovoxDsp& dsp, Value v) { return dsp.parts.controls.smoother.current[slotOf (v)]; }

    // The side-chain filters' target coefficients.
    static CoefficientSet sideChainHighPass (const FerrovoxDsp& dsp) { return filterAt (dsp, EngineControls::scHighPass); }
    static CoefficientSet sideChainLowPass (const FerrovoxDsp& dsp) { return filterAt (dsp, EngineControls::scLowPass); }

    static const CoefficientSet& stageHighPass (const FerrovoxDsp& dsp) { return dsp.parts.inputStage.highPass; }
    static const CoefficientSet& interstageHighPass (const FerrovoxDsp& dsp) { return dsp.parts.loop.coefficients().interstage; }
    static const CoefficientSet& detectorHighPass (const FerrovoxDsp& dsp) { return dsp.parts.loop.coefficients().detector; }
    static const CoefficientSet& needleFilter (const FerrovoxDsp& dsp) { return dsp.parts.needle.filter; }

    static int oversamplingFactor (const FerrovoxDsp& dsp) { return dsp.parts.factor; }
    static int vuMode (const FerrovoxDsp& dsp) { return dsp.parts.controls.vuMode; }
    static double controlVoltage (const FerrovoxDsp& dsp, int channel) { return dsp.parts.loop.channel (channel).voltage; }
    static double detectorState (const FerrovoxDsp& dsp, int half, int channel) { return dsp.parts.loop.channel (channel).detector[half]; }
    // The needle's latest value, before clamping and rounding.
    static double needleValue (const FerrovoxDsp& dsp) { return dsp.parts.needle.memory.running; }
    static const DSP::CircularBuffer& dryDelay (const FerrovoxDsp& dsp) { return dsp.parts.dryDelay.contents(); }

    // The idle path: switched off, every sample takes the full path.
    static void allowIdlePath (FerrovoxDsp& dsp, bool allowed)
    {
        dsp.idle.allowed = allowed;
        dsp.idle.active = dsp.idle.active && allowed;
    }
    static bool isIdle (const FerrovoxDsp& dsp) { return dsp.isIdle(); }

    // Every running value of the loop as bit patterns, for comparing two engines bit for bit
    // (== would take -0 for +0, which later arithmetic can tell apart).
    static std::vector<std::uint64_t> loopState (const FerrovoxDsp& dsp)
    {
        std::vector<std::uint64_t> bits;
        const auto add = [&bits] (double x) {
            std::uint64_t b = 0;
            std::memcpy (&b, &x, sizeof b);
            bits.push_back (b);
        };
        for (int ch = 0; ch < dsp.parts.channels; ++ch)
            forEachValue ([&add] (int, double x) { add (x); }, dsp.parts.loop.channel (ch));
        return bits;
    }

    // A stray value into each half's side-chain low-pass state.
    static void nudgeSideChainLowPass (FerrovoxDsp& dsp, double amount)
    {
        for (int ch = 0; ch < dsp.parts.channels; ++ch)
            for (auto& state : dsp.parts.loop.states[(std::size_t) ch].lowPass)
                state[1] += amount;
    }

private:
    static std::size_t slotOf (Value v)
    {
        switch (v)
        {
            case Value::inputGain: return EngineControls::inputGain;
            case Value::makeUpGain: return EngineControls::makeUpGain;
            case Value::thresholdGain: return EngineControls::thresholdGain;
            case Value::mix: return EngineControls::mix;
            case Value::listen: return EngineControls::listen;
            case Value::power: return EngineControls::power;
        }
        return 0;
    }

    static CoefficientSet filterAt (const FerrovoxDsp& dsp, std::size_t first)
    {
        const auto& t = dsp.parts.controls.smoother.targets;
        return { t[first], t[first + 1], t[first + 2], t[first + 3], t[first + 4] };
    }
};

} // namespace Quill
