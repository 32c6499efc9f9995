#pragma once

// Tests look inside the engine through this probe alone; everything else they learn by
// measuring what comes out.

#include "product/Dsp.h"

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
        std::vector<double> state (dsp.smoother.targets.begin(), dsp.smoother.targets.end());
        state.push_back (dsp.loopCoefficients.attack);
        state.push_back (dsp.loopCoefficients.release);
        state.push_back (dsp.powerOn.load() ? 1.0 : 0.0);
        state.push_back ((double) dsp.compressionMode);
        state.push_back ((double) dsp.vuMode);
        return state;
    }

    static double target (const FerrovoxDsp& dsp, Value v) { return dsp.smoother.targets[slotOf (v)]; }
    static double smoothed (const FerrovoxDsp& dsp, Value v) { return dsp.smoother.current[slotOf (v)]; }

    // The side-chain filters' target coefficients.
    static CoefficientSet sideChainHighPass (const FerrovoxDsp& dsp) { return filterAt (dsp, FerrovoxDsp::scHighPass); }
    static CoefficientSet sideChainLowPass (const FerrovoxDsp& dsp) { return filterAt (dsp, FerrovoxDsp::scLowPass); }

    static const CoefficientSet& stageHighPass (const FerrovoxDsp& dsp) { return dsp.saturation.highPass; }
    static const CoefficientSet& interstageHighPass (const FerrovoxDsp& dsp) { return dsp.loopCoefficients.interstage; }
    static const CoefficientSet& detectorHighPass (const FerrovoxDsp& dsp) { return dsp.loopCoefficients.detector; }
    static const CoefficientSet& needleFilter (const FerrovoxDsp& dsp) { return dsp.needle.filter; }

    static int oversamplingFactor (const FerrovoxDsp& dsp) { return dsp.oversamplingFactor; }
    static int vuMode (const FerrovoxDsp& dsp) { return dsp.vuMode; }
    static double controlVoltage (const FerrovoxDsp& dsp, int channel) { return dsp.loop[(std::size_t) channel].voltage; }
    static double detectorState (const FerrovoxDsp& dsp, int half, int channel) { return dsp.loop[(std::size_t) channel].detector[half]; }
    // The needle's latest value, before clamping and rounding.
    static double needleValue (const FerrovoxDsp& dsp) { return dsp.needle.memory.running; }
    static const DSP::CircularBuffer& dryDelay (const FerrovoxDsp& dsp) { return *dsp.dryDelay; }

    // The idle path: switched off, every sample takes the full path.
    static void allowIdlePath (FerrovoxDsp& dsp, bool allowed)
    {
        dsp.idle.allowed = allowed;
        dsp.idle.active = dsp.idle.active && allowed;
    }
    static bool isIdle (const FerrovoxDsp& dsp) { return dsp.isIdle(); }

    // Every running value of the loop, for comparing two engines bit for bit.
    static std::vector<double> loopState (const FerrovoxDsp& dsp)
    {
        std::vector<double> values;
        for (int ch = 0; ch < dsp.processedChannels; ++ch)
        {
            const auto& s = dsp.loop[(std::size_t) ch];
            values.push_back (s.voltage);
            for (int h = 0; h < 2; ++h)
                values.insert (values.end(), { s.interstage[h], s.detector[h], s.highPass[h][0], s.highPass[h][1], s.lowPass[h][0], s.lowPass[h][1] });
        }
        return values;
    }

    // A stray value into each half's side-chain low-pass state.
    static void nudgeSideChainLowPass (FerrovoxDsp& dsp, double amount)
    {
        for (int ch = 0; ch < dsp.processedChannels; ++ch)
            for (auto& state : dsp.loop[(std::size_t) ch].lowPass)
                state[1] += amount;
    }

private:
    static std::size_t slotOf (Value v)
    {
        switch (v)
        {
            case Value::inputGain: return FerrovoxDsp::inputGain;
            case Value::makeUpGain: return FerrovoxDsp::makeUpGain;
            case Value::thresholdGain: return FerrovoxDsp::thresholdGain;
            case Value::mix: return FerrovoxDsp::mix;
            case Value::listen: return FerrovoxDsp::listen;
            case Value::power: return FerrovoxDsp::power;
        }
        return 0;
    }

    static CoefficientSet filterAt (const FerrovoxDsp& dsp, std::size_t first)
    {
        const auto& t = dsp.smoother.targets;
        return { t[first], t[first + 1], t[first + 2], t[first + 3], t[first + 4] };
    }
};

} // namespace Quill
