#pragma once

// The model's feedback loop, one oversampled instant at a time: the gain-controlled 6BC8 pair,
// the interstage high-pass, the 6CG7 pair, and the side-chain that turns the second pair's
// output into the control voltage setting the first pair's gain. Written once for a lane type:
// double for one channel, DSP::Vec2 for two in step.

#include "EngineLimits.h"
#include "TubeTables.h"
#include "shared/dsp/FilterSteps.h"
#include "shared/dsp/Lanes.h"
#include "shared/dsp/Oversampling.h"

#include <array>
#include <cstddef>

namespace Quill
{

namespace Circuit
{
// Any addend smaller in magnitude than this leaves x (at least 1) exactly as it is, on either side:
// a quarter of the spacing of doubles at x's binary exponent.
constexpr double absorbedBy (double x)
{
    double power = 1.0;
    while (power * 2.0 <= x)
        power *= 2.0;
    return power * 0x1p-54;
}

// The first pair's halves are mismatched: one passes 98 % of the drive (0.98, not 1).
constexpr double firstPairBalance = 0.98;

// The control voltage biases the first pair no higher than its idle point.
constexpr double idleBias = -0.12;

// The first pair's gain against its bias, 1 / (a·b² + b·b + c), fitted to the tube: 0.98137
// (-0.16 dB) at the idle bias, 0.3125 at -1, 0.0411 at -3.
constexpr double gainSquare = 2.80884431833735;
constexpr double gainLinear = 0.667954884619862;
constexpr double gainConstant = 1.058690783361487;

// The gain is largest at the idle bias (the parabola's vertex lies above it), and the drive the
// first pair's table reads is below the interpolated input: the idle path's input bound rests
// on both.
constexpr double idleGain = 1.0 / (gainSquare * (idleBias * idleBias) + gainLinear * idleBias + gainConstant);
static_assert (-gainLinear / (2.0 * gainSquare) >= idleBias);
static_assert (firstPairBalance * idleGain < 1.0);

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
// oversampled rate of 176.4 kHz. The loop starts here after every reset, at every rate: a fixed
// value of the model, not recomputed for the rate, so that at other rates the loop starts with
// the small settling the unit has always had.
constexpr double idleDetectorState = 4.612458917467217;

// Corners of the fixed high-passes, at the oversampled rate.
constexpr double interstageHertz = 0.7234315595086153;
constexpr double detectorHertz = 32.88325270493706;

// The side-chain filters are Butterworth sections: 2Q = √2.
constexpr double sideChainTwoQ = 1.4142135623730951;

// The side-chain gain reaches at most +18 dB (10^(18/20) = 7.94), below this.
constexpr double maxThresholdGain = 8.0;

// Side-chain low-pass outputs and control voltages this small reach the rest of the loop exactly
// as zero does, so that the idle path may compute them alone. Its premises:
constexpr double loopTailBound = 0x1p-60;
// - a low-pass output is subtracted from the supply, which absorbs it;
static_assert (loopTailBound < absorbedBy (plateSupply));
// - the detector bias it leaves is above 4 V (4.615 V in Comp mode; Lim mode pulls it up
//   towards 210 V), which absorbs a low-pass output times the side-chain gain, and the control
//   voltage subtracted from it;
constexpr double restingBias = ((plateSupply - 0.0) / plateLoad + (plateSupply - 0.0) / plateLoad) * cathodeResistor + biasOffset;
constexpr double minRestingBias = 4.0;
static_assert (restingBias > minRestingBias && limitVoltage > restingBias);
static_assert (loopTailBound * maxThresholdGain < absorbedBy (minRestingBias));
// - the first pair's bias stays at its limit.
static_assert (-loopTailBound > idleBias);
} // namespace Circuit

template <typename Lane>
inline Lane tubeGain (Lane bias) noexcept
{
    using DSP::splat;
    return splat<Lane> (1.0) / (splat<Lane> (Circuit::gainSquare) * (bias * bias) + splat<Lane> (Circuit::gainLinear) * bias + splat<Lane> (Circuit::gainConstant));
}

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

// The recurrences that feed only themselves once the rest of the loop rests in silence, while
// they are small enough (the loop's tail): each half's interstage high-pass, the control voltage
// and, with listen off, each half's side-chain low-pass. A set of them is a sum of these bits.
enum TubeLoopTail
{
    interstageTail = 1,
    voltageTail = 2,
    sideChainLowPassTail = 4,
    wholeTail = interstageTail | voltageTail | sideChainLowPassTail
};

// Calls `visit (tail, values...)` once for every value of the loop's state, with that value of
// each state given (of any lane type) and the recurrence of the tail it belongs to (0 for none).
// The state's one list of its values: a new value is added here and in TubeLoopState.
template <typename Visit, typename... States>
void forEachValue (Visit&& visit, States&... states)
{
    visit (voltageTail, states.voltage...);
    for (int h = 0; h < 2; ++h)
    {
        visit (interstageTail, states.interstage[h]...);
        visit (0, states.detector[h]...);
        for (int w = 0; w < 2; ++w)
        {
            visit (0, states.highPass[h][w]...);
            visit (sideChainLowPassTail, states.lowPass[h][w]...);
        }
    }
}

// Coefficients fixed by the preparation.
struct TubeLoopCoefficients
{
    CoefficientSet interstage;
    CoefficientSet detector;
    const double* bc8Steps = nullptr;
    const double* cg7Steps = nullptr;
};

// This sample's smoothed controls, and the time coefficients, as the loop reads them.
struct TubeLoopControls
{
    double inputGain;
    double link;
    double threshold;
    double limitBias;
    double listen;
    const double* highPass; // b0, b1, a1, b2, a2
    const double* lowPass;
    double attack;
    double release;
};

// What drives the recurrences that feed only themselves once the loop rests: each half's plate
// output into its interstage high-pass, the rectifiers' charge of the control voltage, and each
// half's side-chain high-pass output into its low-pass.
template <typename Lane>
struct TubeLoopDrive
{
    Lane plates[2];
    Lane charge;
    Lane lowPassInput[2];
};

// The two tube pairs. Returns the stage output o2 - o1 and each half's output; `gain` is the
// first pair's gain this instant; `capture`, when given, receives the plate outputs.
template <typename Lane>
[[gnu::always_inline]] inline Lane runTubePairs (const TubeLoopCoefficients& k, const TubeLoopControls& controls, Lane up,
                                                 TubeLoopState<Lane>& s, Lane (&halves)[2], Lane& gain, TubeLoopDrive<Lane>* capture = nullptr) noexcept
{
    using DSP::splat;
    const Lane drive = up * splat<Lane> (controls.inputGain);
    const Lane bias = DSP::minOf (s.voltage * splat<Lane> (1.0 - controls.listen), splat<Lane> (Circuit::idleBias));
    // Below the conduction point the bias rests at its limit, where the gain is known.
    gain = DSP::allEqual (bias, Circuit::idleBias) ? splat<Lane> (Circuit::idleGain) : tubeGain (bias);

    const Lane p1 = lookupTubeTable (FERROVOX6BC8PLATETABLE, k.bc8Steps, splat<Lane> (Circuit::firstPairBalance) * gain * drive);
    const Lane p2 = lookupTubeTable (FERROVOX6BC8PLATETABLE, k.bc8Steps, -gain * drive);

    if (capture != nullptr)
    {
        capture->plates[0] = p1;
        capture->plates[1] = p2;
    }
    const Lane h1 = DSP::firstOrderStep (k.interstage, p1, s.interstage[0]);
    const Lane h2 = DSP::firstOrderStep (k.interstage, p2, s.interstage[1]);

    halves[0] = lookupTubeTable (FERROVOX6CG7PLATETABLE, k.cg7Steps, h1);
    halves[1] = lookupTubeTable (FERROVOX6CG7PLATETABLE, k.cg7Steps, h2);
    return halves[1] - halves[0];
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

// The control voltage one instant on: charged by the rectifiers, discharging on its own.
template <typename Lane>
[[gnu::always_inline]] inline Lane nextControlVoltage (const TubeLoopControls& controls, Lane voltage, Lane charge) noexcept
{
    using DSP::splat;
    return voltage + splat<Lane> (controls.attack) * charge - splat<Lane> (controls.release) * voltage;
}

// The side-chain: each half linked with the channel mean of that half, filtered, rectified into
// the control voltage. Returns the stage output, which in listen mode becomes the side-chain;
// `capture`, when given, receives the low-pass inputs and the rectifiers' charge.
template <typename Lane>
[[gnu::always_inline]] inline Lane runSideChain (const TubeLoopCoefficients& k, const TubeLoopControls& controls,
                                                 const Lane (&halves)[2], const double (&means)[2], Lane stageOutput,
                                                 TubeLoopState<Lane>& s, TubeLoopDrive<Lane>* capture = nullptr) noexcept
{
    using DSP::splat;
    Lane q[2];
    for (int h = 0; h < 2; ++h)
    {
        const Lane f = DSP::biquadStep (controls.highPass, linkHalf (controls, halves[h], means[h]), s.highPass[h]);
        if (capture != nullptr)
            capture->lowPassInput[h] = f;
        q[h] = DSP::biquadStep (controls.lowPass, f, s.lowPass[h]);
    }

    const Lane out = stageOutput + ((q[1] - q[0]) - stageOutput) * splat<Lane> (controls.listen);

    Lane bias = ((splat<Lane> (Circuit::plateSupply) - q[0]) / splat<Lane> (Circuit::plateLoad)
                 + (splat<Lane> (Circuit::plateSupply) - q[1]) / splat<Lane> (Circuit::plateLoad))
                    * splat<Lane> (Circuit::cathodeResistor)
                + splat<Lane> (Circuit::biasOffset);
    // In Comp mode the limit term is an exact zero; skipping it keeps a division off the loop.
    if (controls.limitBias != 0.0)
        bias = bias + (splat<Lane> (Circuit::limitVoltage) - bias) * splat<Lane> (controls.limitBias) * splat<Lane> (Circuit::limitTap) / splat<Lane> (Circuit::limitDivider);

    Lane d[2];
    for (int h = 0; h < 2; ++h)
    {
        const Lane v = q[h] * splat<Lane> (controls.threshold) - bias;
        const Lane w = DSP::firstOrderStep (k.detector, v, s.detector[h]);
        d[h] = DSP::maxOf (s.voltage - bias - w, splat<Lane> (-Circuit::rectifierKnee));
    }

    const Lane r1 = splat<Lane> (-Circuit::rectifierGain) * rectify (d[0]);
    const Lane r2 = splat<Lane> (Circuit::rectifierGain) * rectify (d[1]);
    if (capture != nullptr)
        capture->charge = r1 - r2;
    s.voltage = nextControlVoltage (controls, s.voltage, r1 - r2);
    return out;
}

// A kernel's lane groups when their count is known only at run time: one per channel.
constexpr int anyGroupCount = 0;

// The loop of every channel: its coefficients and running state. Over a chunk the state of a
// group of lanes is held in locals (registers) and stored back after. In silence, once the rest
// of the loop rests, the loop runs its tail alone and says which of it still moves.
class TubeLoop
{
public:
    using State = TubeLoopState<double>;
    // Each channel's phases of one sample.
    using PhaseRow = std::array<std::array<double, DSP::maxOversamplingFactor>, maxEngineChannels>;

    TubeLoop();

    // `factor` instants for every sample.
    void prepare (double oversampledRate, int factor, int channels) noexcept;
    void reset() noexcept;

    const TubeLoopCoefficients& coefficients() const noexcept { return k; }
    const State& channel (int c) const noexcept { return states[(std::size_t) c]; }

    // Lane groups to run: fixed for a known width, else one per channel.
    template <int Groups>
    int groupsOf (int laneWidth) const noexcept
    {
        return Groups != anyGroupCount ? Groups : numChannels / laneWidth;
    }

    // Room for the lane groups.
    template <int Groups>
    static constexpr int maxGroups = Groups != anyGroupCount ? Groups : maxEngineChannels;

    // The state of every lane group in locals while the holder lives, stored back when it goes.
    template <typename Lane, int Groups>
    class Held
    {
    public:
        explicit Held (TubeLoop& owner) noexcept : loop (owner), groups (owner.groupsOf<Groups> (DSP::laneCount<Lane>))
        {
            for (int g = 0; g < groups; ++g)
                held[g] = loop.load<Lane> (g);
        }
        ~Held()
        {
            for (int g = 0; g < groups; ++g)
                loop.store (held[g], g);
        }
        Held (const Held&) = delete;
        Held& operator= (const Held&) = delete;

        TubeLoopState<Lane>* data() noexcept { return held; }

    private:
        TubeLoop& loop;
        const int groups;
        TubeLoopState<Lane> held[maxGroups<Groups>];
    };

    // One oversampled instant of every channel from phase p of `up`: writes each channel's stage
    // output and returns the smallest tube gain; `drives`, given for single lanes, receives what
    // drives each channel's tail.
    template <typename Lane, int Groups>
    [[gnu::always_inline]] double runInstant (const TubeLoopControls& controls, const PhaseRow& up, int p, TubeLoopState<Lane>* state,
                                              double* stageOutput, TubeLoopDrive<Lane>* drives = nullptr) noexcept
    {
        constexpr int width = DSP::laneCount<Lane>;
        const int groups = groupsOf<Groups> (width);

        Lane halves[maxGroups<Groups>][2];
        Lane out[maxGroups<Groups>];
        double gMin = 1.0;
        double means[2] = { 0.0, 0.0 };
        for (int g = 0; g < groups; ++g)
        {
            Lane gain;
            out[g] = runTubePairs (k, controls, phaseLanes<Lane> (up, g, p), state[g], halves[g], gain, drives == nullptr ? nullptr : drives + g);
            gMin = DSP::minOverLanes (gMin, gain);
            for (int i = 0; i < width; ++i)
            {
                means[0] += meanShare (DSP::lane (halves[g][0], i));
                means[1] += meanShare (DSP::lane (halves[g][1], i));
            }
        }

        for (int g = 0; g < groups; ++g)
            DSP::store (stageOutput + g * width, runSideChain (k, controls, halves[g], means, out[g], state[g], drives == nullptr ? nullptr : drives + g));
        return gMin;
    }

    // Silence, as the idle path asks.

    // Interpolated inputs up to this, at this input gain, read the first pair's table at its
    // centre, as zero does; `peakGain` is the interpolation's (its output over the largest value
    // in its window).
    static double silentInputBound (double peakGain, double inputGain) noexcept;

    // Whether one instant of silence (inputs within that bound) leaves the loop as it is but for
    // its tail, each of whose moving recurrences stays within its bound: the loop then runs its
    // tail alone. `stageOutput` receives each channel's output, which holds from then on;
    // returns the smallest tube gain in `smallestGain`.
    bool rests (const TubeLoopControls& controls, double* stageOutput, double& smallestGain) noexcept;

    // Up to `samples` samples of silence once it rests: the tail's moving recurrences alone.
    // Returns how many ran: fewer when one would leave its bound in the next sample, which is
    // left as it was, for the full path.
    int runSilence (const TubeLoopControls& controls, int samples) noexcept;

    // The tail's recurrences still moving (TubeLoopTail bits), after taking out each that one
    // more instant leaves bitwise as it is.
    int settle (const TubeLoopControls& controls) noexcept;

private:
    friend struct FerrovoxDspProbe;

    // One channel's tail while it runs alone, each half in one lane, and what drives it.
    struct TailState
    {
        DSP::Vec2 interstage;
        double voltage;
        DSP::Vec2 lowPass[2];
    };
    struct TailDrive
    {
        DSP::Vec2 plates;
        double charge;
        DSP::Vec2 lowPassInput;
    };
    // The largest magnitudes the tail's values reached, against their bounds.
    struct TailPeaks
    {
        DSP::Vec2 interstage {};
        double voltage = 0.0;
        DSP::Vec2 lowPass {};
        bool within() const noexcept;
    };

    template <typename Lane>
    TubeLoopState<Lane> load (int group) const noexcept;
    template <typename Lane>
    void store (const TubeLoopState<Lane>& s, int group) noexcept;

    template <typename Lane>
    static Lane phaseLanes (const PhaseRow& up, int g, int p) noexcept
    {
        return DSP::lanesOf<Lane> ([&] (int i) { return up[(std::size_t) (g * DSP::laneCount<Lane> + i)][(std::size_t) p]; });
    }

    // The channel mean divides by the count; for 1, 2, 4 and 8 a multiplication is exact.
    double meanShare (double x) const noexcept { return exactMean ? x * inverseChannels : x / numChannels; }

    static TailState tailOf (const State& s) noexcept;
    static void setTail (State& s, const TailState& t) noexcept;
    template <int Moving>
    static void stepTail (const CoefficientSet& interstage, const TubeLoopControls& controls, const TailDrive& d, TailState& s, TailPeaks& peaks) noexcept;
    bool tailWithinBounds (const TubeLoopControls& controls, int moving, const double* stageOutput) const noexcept;
    bool runTail (const TubeLoopControls& controls, int instants) noexcept;
    template <int Channels>
    bool runTailOf (const TubeLoopControls& controls, int first, int instants) noexcept;

    TubeLoopCoefficients k;
    std::array<State, maxEngineChannels> states {};
    int numChannels = 0;
    int instantsPerSample = 1;
    bool exactMean = true;
    double inverseChannels = 1.0;
    // The tail's moving recurrences and their drives, from the instant the loop last rested.
    int movingTail = 0;
    std::array<TailDrive, maxEngineChannels> tailDrives {};
};

template <typename Lane>
TubeLoopState<Lane> TubeLoop::load (int g) const noexcept
{
    TubeLoopState<Lane> s {};
    for (int i = 0; i < DSP::laneCount<Lane>; ++i)
        forEachValue ([i] (int, Lane& v, const double& x) { DSP::setLane (v, i, x); }, s, states[(std::size_t) (g * DSP::laneCount<Lane> + i)]);
    return s;
}

template <typename Lane>
void TubeLoop::store (const TubeLoopState<Lane>& s, int g) noexcept
{
    for (int i = 0; i < DSP::laneCount<Lane>; ++i)
        forEachValue ([i] (int, const Lane& v, double& x) { x = DSP::lane (v, i); }, s, states[(std::size_t) (g * DSP::laneCount<Lane> + i)]);
}

} // namespace Quill
