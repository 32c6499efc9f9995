#pragma once

// The model's feedback loop, one oversampled instant at a time: the gain-controlled 6BC8 pair,
// the interstage high-pass, the 6CG7 pair, and the side-chain that turns the second pair's
// output into the control voltage setting the first pair's gain. Written once for a lane type:
// double for one channel, DSP::Vec2 for two in step.

#include "../shared/dsp/Filters.h"
#include "../shared/dsp/Lanes.h"
#include "TubeTables.h"

namespace Quill
{

namespace Circuit
{
// The first pair's halves are mismatched: one passes 98 % of the drive (0.98, not 1).
constexpr double firstPairBalance = 0.98;

// The control voltage biases the first pair no higher than its idle point.
constexpr double idleBias = -0.12;

// The first pair's gain against its bias, 1 / (a·b² + b·b + c), fitted to the tube: 0.98137
// (-0.16 dB) at the idle bias, 0.3125 at -1, 0.0411 at -3.
constexpr double gainSquare = 2.80884431833735;
constexpr double gainLinear = 0.667954884619862;
constexpr double gainConstant = 1.058690783361487;

// Detector bias: each half's plate current through its load from the supply, both through the
// shared cathode resistor, plus the rest of the divider.
constexpr double plateSupply = 152.0;     // volts
constexpr double plateLoad = 15000.0;     // ohms
constexpr double cathodeResistor = 220.0; // ohms
constexpr double biasOffset = 0.15649346250254048;

// Lim mode pulls the detector bias towards 210 V through 25 kΩ of a 295 kΩ divider.
constexpr double limitVoltage = 210.0;
constexpr double limitTap = 25000.0;
constexpr double limitDivider = 295000.0;

// The rectifier conducts from 4 V below the bias (a square law, 0 there) and holds its value
// from 4 V above, so its term stays bounded; each half's term keeps its sign.
constexpr double rectifierKnee = 4.0;
constexpr double rectifierGain = 4.0;

// The detector high-pass's resting state for the idle detector bias (4.615 V in Comp mode) at an
// oversampled rate of 176.4 kHz; the loop starts here after every reset.
constexpr double idleDetectorState = 4.612458917467217;

// Corners of the fixed high-passes, at the oversampled rate.
constexpr double interstageHertz = 0.7234315595086153;
constexpr double detectorHertz = 32.88325270493706;

// The side-chain filters are Butterworth sections: 2Q = √2.
constexpr double sideChainTwoQ = 1.4142135623730951;
} // namespace Circuit

template <typename Lane>
inline Lane tubeGain (Lane bias) noexcept
{
    using DSP::splat;
    return splat<Lane> (1.0) / (splat<Lane> (Circuit::gainSquare) * (bias * bias) + splat<Lane> (Circuit::gainLinear) * bias + splat<Lane> (Circuit::gainConstant));
}

inline const double idleTubeGain = tubeGain (Circuit::idleBias);

// The running state of the loop for one lane group, kept in registers over a chunk.
template <typename Lane>
struct TubeLoopState
{
    Lane voltage;        // the control voltage, 0 or negative
    Lane interstage[2];  // per half
    Lane detector[2];    // per half
    Lane highPass[2][2]; // per half, two state words
    Lane lowPass[2][2];
};

// Coefficients fixed by the preparation and the time controls.
struct TubeLoopCoefficients
{
    CoefficientSet interstage;
    CoefficientSet detector;
    double attack = 1.0;
    double release = 1.0;
    const double* bc8Steps = nullptr;
    const double* cg7Steps = nullptr;
};

// This sample's smoothed controls, as the loop reads them.
struct TubeLoopControls
{
    double inputGain;
    double link;
    double threshold;
    double limitBias;
    double listen;
    const double* highPass; // b0, b1, a1, b2, a2
    const double* lowPass;
};

// The interstage high-pass of one half, given its input's products b0·plate and b1·plate (the
// idle path takes them once, its input holding still).
template <typename Lane>
[[gnu::always_inline]] inline Lane stepInterstage (Lane b0Plate, Lane b1Plate, Lane a1, Lane& state) noexcept
{
    const Lane h = b0Plate + state;
    state = b1Plate - a1 * h;
    return h;
}

// The interstage high-pass of one half, from the first pair's plate output.
template <typename Lane>
[[gnu::always_inline]] inline Lane runInterstage (const CoefficientSet& c, Lane plate, Lane& state) noexcept
{
    using DSP::splat;
    return stepInterstage (splat<Lane> (c.b0) * plate, splat<Lane> (c.b1) * plate, splat<Lane> (c.a1), state);
}

// The two tube pairs. Returns the stage output o2 - o1 and each half's output; `gain` is the
// first pair's gain this instant, and `plates`, when given, receives the first pair's outputs.
template <typename Lane>
[[gnu::always_inline]] inline Lane runTubePairs (const TubeLoopCoefficients& k, const TubeLoopControls& controls, Lane up,
                                                 TubeLoopState<Lane>& s, Lane (&halves)[2], Lane& gain, Lane* plates = nullptr) noexcept
{
    using DSP::splat;
    const Lane drive = up * splat<Lane> (controls.inputGain);
    const Lane bias = DSP::minOf (s.voltage * splat<Lane> (1.0 - controls.listen), splat<Lane> (Circuit::idleBias));
    // Below the conduction point the bias rests at its limit, where the gain is known.
    gain = DSP::allEqual (bias, Circuit::idleBias) ? splat<Lane> (idleTubeGain) : tubeGain (bias);

    const Lane p1 = lookupTubeTable (FERROVOX6BC8PLATETABLE, k.bc8Steps, splat<Lane> (Circuit::firstPairBalance) * gain * drive);
    const Lane p2 = lookupTubeTable (FERROVOX6BC8PLATETABLE, k.bc8Steps, -gain * drive);

    if (plates != nullptr)
    {
        plates[0] = p1;
        plates[1] = p2;
    }
    const Lane h1 = runInterstage (k.interstage, p1, s.interstage[0]);
    const Lane h2 = runInterstage (k.interstage, p2, s.interstage[1]);

    halves[0] = lookupTubeTable (FERROVOX6CG7PLATETABLE, k.cg7Steps, h1);
    halves[1] = lookupTubeTable (FERROVOX6CG7PLATETABLE, k.cg7Steps, h2);
    return halves[1] - halves[0];
}

// Transposed direct form II, given the input's products b0·x, b1·x, b2·x (the idle path takes
// them once, its input holding still).
template <typename Lane>
[[gnu::always_inline]] inline Lane stepSection (Lane b0x, Lane b1x, Lane b2x, Lane a1, Lane a2, Lane (&state)[2]) noexcept
{
    const Lane y = b0x + state[0];
    state[0] = b1x - a1 * y + state[1];
    state[1] = b2x - a2 * y;
    return y;
}

// Transposed direct form II, coefficients b0, b1, a1, b2, a2.
template <typename Lane>
[[gnu::always_inline]] inline Lane runSection (const double* c, Lane x, Lane (&state)[2]) noexcept
{
    using DSP::splat;
    return stepSection (splat<Lane> (c[0]) * x, splat<Lane> (c[1]) * x, splat<Lane> (c[3]) * x, splat<Lane> (c[2]), splat<Lane> (c[4]), state);
}

// One half of the stage mixed with the channel mean of that half, as the link control sets.
template <typename Lane>
inline Lane linkHalf (const TubeLoopControls& controls, Lane half, double mean) noexcept
{
    using DSP::splat;
    return half + (splat<Lane> (mean) - half) * splat<Lane> (controls.link);
}

template <typename Lane>
inline Lane rectify (Lane d) noexcept
{
    using DSP::splat;
    const Lane t = DSP::minOf (d, splat<Lane> (Circuit::rectifierKnee)) + splat<Lane> (Circuit::rectifierKnee);
    return t * t;
}

// The control voltage one instant on, given the charge already scaled by the attack.
template <typename Lane>
[[gnu::always_inline]] inline Lane stepControlVoltage (Lane voltage, Lane attackCharge, Lane release) noexcept
{
    return voltage + attackCharge - release * voltage;
}

// The control voltage one instant on: charged by the rectifiers, discharging on its own.
template <typename Lane>
inline Lane nextControlVoltage (const TubeLoopCoefficients& k, Lane voltage, Lane charge) noexcept
{
    using DSP::splat;
    return stepControlVoltage (voltage, splat<Lane> (k.attack) * charge, splat<Lane> (k.release));
}

// The side-chain: each half linked with the channel mean of that half, filtered, rectified into
// the control voltage. Returns the stage output, which in listen mode becomes the side-chain;
// `charge`, when given, receives the rectifiers' charge of this instant.
template <typename Lane>
[[gnu::always_inline]] inline Lane runSideChain (const TubeLoopCoefficients& k, const TubeLoopControls& controls,
                                                 const Lane (&halves)[2], const double (&means)[2], Lane stageOutput,
                                                 TubeLoopState<Lane>& s, Lane* charge = nullptr) noexcept
{
    using DSP::splat;
    Lane q[2];
    for (int h = 0; h < 2; ++h)
    {
        const Lane f = runSection (controls.highPass, linkHalf (controls, halves[h], means[h]), s.highPass[h]);
        q[h] = runSection (controls.lowPass, f, s.lowPass[h]);
    }

    const Lane out = stageOutput + ((q[1] - q[0]) - stageOutput) * splat<Lane> (controls.listen);

    Lane bias = ((splat<Lane> (Circuit::plateSupply) - q[0]) / splat<Lane> (Circuit::plateLoad)
                 + (splat<Lane> (Circuit::plateSupply) - q[1]) / splat<Lane> (Circuit::plateLoad))
                    * splat<Lane> (Circuit::cathodeResistor)
                + splat<Lane> (Circuit::biasOffset);
    // In Comp mode the limit term is an exact zero; skipping it keeps a division off the loop.
    if (controls.limitBias != 0.0)
        bias = bias + (splat<Lane> (Circuit::limitVoltage) - bias) * splat<Lane> (controls.limitBias) * splat<Lane> (Circuit::limitTap) / splat<Lane> (Circuit::limitDivider);

    const Lane b0 = splat<Lane> (k.detector.b0), b1 = splat<Lane> (k.detector.b1), a1 = splat<Lane> (k.detector.a1);
    Lane d[2];
    for (int h = 0; h < 2; ++h)
    {
        const Lane v = q[h] * splat<Lane> (controls.threshold) - bias;
        const Lane w = b0 * v + s.detector[h];
        s.detector[h] = b1 * v - a1 * w;
        d[h] = DSP::maxOf (s.voltage - bias - w, splat<Lane> (-Circuit::rectifierKnee));
    }

    const Lane r1 = splat<Lane> (-Circuit::rectifierGain) * rectify (d[0]);
    const Lane r2 = splat<Lane> (Circuit::rectifierGain) * rectify (d[1]);
    if (charge != nullptr)
        *charge = r1 - r2;
    s.voltage = nextControlVoltage (k, s.voltage, r1 - r2);
    return out;
}

} // namespace Quill
