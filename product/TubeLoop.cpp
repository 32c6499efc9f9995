#include "TubeLoop.h"

#include "shared/dsp/Numeric.h"
#include "shared/dsp/Rest.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace Quill
{

namespace
{
using DSP::Vec2;

// The first pair reads its table at (0.98 * tube gain) * (interpolated input * input gain), the
// tube gain at most its idle value, below 1 (see Circuit); half the table's centre width leaves
// room for every rounding on the way. The same margin holds the interstage high-pass's output
// within the second pair's table centre.
constexpr double restInputMargin = 2.0;

// An instant with silence interpolated: every phase of every channel +0.
const TubeLoop::PhaseRow silentPhases {};

// Interstage outputs this small read the second pair's table at its centre, as zero does.
double secondPairCentreBound() noexcept
{
    return tubeTableCentreWidth / (restInputMargin * FERROVOX6CG7PLATETABLE[0]);
}

// Calls `run` with the set of moving recurrences as a compile-time constant: a loop of its own
// for each set, without a branch inside, takes what their steps take from constant inputs once,
// outside the loop.
template <typename Run>
bool withTail (int moving, Run&& run)
{
    switch (moving)
    {
        case interstageTail: return run (std::integral_constant<int, interstageTail> {});
        case voltageTail: return run (std::integral_constant<int, voltageTail> {});
        case sideChainLowPassTail: return run (std::integral_constant<int, sideChainLowPassTail> {});
        case interstageTail | voltageTail: return run (std::integral_constant<int, interstageTail | voltageTail> {});
        case interstageTail | sideChainLowPassTail: return run (std::integral_constant<int, interstageTail | sideChainLowPassTail> {});
        case voltageTail | sideChainLowPassTail: return run (std::integral_constant<int, voltageTail | sideChainLowPassTail> {});
        case wholeTail: return run (std::integral_constant<int, wholeTail> {});
        default: return run (std::integral_constant<int, 0> {});
    }
}
} // namespace

TubeLoop::TubeLoop()
{
    k.bc8Steps = tubeTableSteps().bc8.data();
    k.cg7Steps = tubeTableSteps().cg7.data();
}

void TubeLoop::prepare (double oversampledRate, int factor, int channels) noexcept
{
    const double maxFrequency = DSP::maxFilterFrequency (oversampledRate);
    k.interstage = DSP::firstOrderHighPass (std::min (Circuit::interstageHertz, maxFrequency), oversampledRate);
    k.detector = DSP::firstOrderHighPass (std::min (Circuit::detectorHertz, maxFrequency), oversampledRate);
    numChannels = channels;
    instantsPerSample = factor;
    exactMean = channels == 1 || channels == 2 || channels == 4 || channels == 8;
    inverseChannels = channels > 0 ? 1.0 / channels : 1.0;
}

void TubeLoop::reset() noexcept
{
    for (auto& state : states)
    {
        state = {};
        state.detector[0] = state.detector[1] = Circuit::idleDetectorState;
    }
    movingTail = 0;
}

// ---------------------------------------------------------------------------------------------
// Silence

// The tail's steps of the full loop, from their drives, which hold still: the moving ones of one
// instant of one channel.
template <int Moving>
[[gnu::always_inline]] inline void TubeLoop::stepTail (const CoefficientSet& interstage, const TubeLoopControls& controls, const TailDrive& d,
                                                       TailState& s, TailPeaks& peaks) noexcept
{
    using DSP::maxOf;
    if constexpr ((Moving & interstageTail) != 0)
    {
        const Vec2 h = DSP::firstOrderStep (interstage, d.plates, s.interstage);
        peaks.interstage = maxOf (peaks.interstage, maxOf (h, -h));
    }
    if constexpr ((Moving & voltageTail) != 0)
    {
        s.voltage = nextControlVoltage (controls, s.voltage, d.charge);
        peaks.voltage = std::max (peaks.voltage, std::abs (s.voltage));
    }
    if constexpr ((Moving & sideChainLowPassTail) != 0)
    {
        const Vec2 y = DSP::biquadStep (controls.lowPass, d.lowPassInput, s.lowPass);
        peaks.lowPass = maxOf (peaks.lowPass, maxOf (y, -y));
    }
}

double TubeLoop::silentInputBound (double peakGain, double inputGain) noexcept
{
    return tubeTableCentreWidth / (restInputMargin * FERROVOX6BC8PLATETABLE[0] * peakGain * inputGain);
}

bool TubeLoop::TailPeaks::within() const noexcept
{
    return std::max (interstage[0], interstage[1]) <= secondPairCentreBound() && voltage <= Circuit::loopTailBound
           && std::max (lowPass[0], lowPass[1]) <= Circuit::loopTailBound;
}

TubeLoop::TailState TubeLoop::tailOf (const State& s) noexcept
{
    return { Vec2 { s.interstage[0], s.interstage[1] }, s.voltage, { Vec2 { s.lowPass[0][0], s.lowPass[1][0] }, Vec2 { s.lowPass[0][1], s.lowPass[1][1] } } };
}

void TubeLoop::setTail (State& s, const TailState& t) noexcept
{
    s.voltage = t.voltage;
    for (int h = 0; h < 2; ++h)
    {
        s.interstage[h] = t.interstage[h];
        for (int w = 0; w < 2; ++w)
            s.lowPass[h][w] = t.lowPass[w][h];
    }
}

bool TubeLoop::rests (const TubeLoopControls& controls, double* stageOutput, double& smallestGain) noexcept
{
    // One instant as the full path runs it; the interpolated input is too small to move the tube
    // tables off their centre, so it stands as zero.
    std::array<State, maxEngineChannels> next;
    std::copy (states.begin(), states.begin() + numChannels, next.begin());
    std::array<TubeLoopDrive<double>, maxEngineChannels> drives;
    smallestGain = runInstant<double, anyGroupCount> (controls, silentPhases, 0, next.data(), stageOutput, drives.data());

    int moved = 0;
    bool restOfLoopMoved = false;
    for (int ch = 0; ch < numChannels; ++ch)
        forEachValue (
            [&] (int tail, double after, double before) {
                if (! sameBits (after, before))
                {
                    moved |= tail;
                    restOfLoopMoved = restOfLoopMoved || tail == 0;
                }
            },
            next[(std::size_t) ch], states[(std::size_t) ch]);
    if (restOfLoopMoved)
        return false;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto& d = drives[(std::size_t) ch];
        tailDrives[(std::size_t) ch] = { Vec2 { d.plates[0], d.plates[1] }, d.charge, Vec2 { d.lowPassInput[0], d.lowPassInput[1] } };
    }
    if (! tailWithinBounds (controls, moved, stageOutput))
        return false;
    movingTail = moved;
    return true;
}

// Whether the moving recurrences stay within their bounds through the first instant: the
// interstage high-pass's output stays within the second pair's table centre; the control voltage,
// which the first pair's bias then ignores and the detector subtracts from a bias above 4 V, and
// the side-chain low-pass, which the supply and the detector bias absorb, within
// Circuit::loopTailBound.
bool TubeLoop::tailWithinBounds (const TubeLoopControls& controls, int moving, const double* stageOutput) const noexcept
{
    if ((moving & sideChainLowPassTail) != 0)
    {
        // With listen on, the low-pass is the output.
        if (controls.listen != 0.0)
            return false;
        // Listen's share, an exact zero, vanishes from the stage output unless that is -0.
        for (int ch = 0; ch < numChannels; ++ch)
            if (stageOutput[ch] == 0.0 && std::signbit (stageOutput[ch]))
                return false;
    }

    for (int ch = 0; ch < numChannels; ++ch)
    {
        TailState s = tailOf (states[(std::size_t) ch]);
        TailPeaks peaks;
        // The voltage the first instant reads is the one it holds.
        if ((moving & voltageTail) != 0)
            peaks.voltage = std::abs (s.voltage);
        withTail (moving & ~voltageTail, [&] (auto set) {
            stepTail<decltype (set)::value> (k.interstage, controls, tailDrives[(std::size_t) ch], s, peaks);
            return true;
        });
        if (! peaks.within())
            return false;
    }
    return true;
}

int TubeLoop::runSilence (const TubeLoopControls& controls, int samples) noexcept
{
    if (movingTail == 0)
        return samples;

    std::array<State, maxEngineChannels> saved;
    const auto save = [&] { std::copy (states.begin(), states.begin() + numChannels, saved.begin()); };
    const auto restore = [&] { std::copy (saved.begin(), saved.begin() + numChannels, states.begin()); };
    save();
    if (runTail (controls, samples * instantsPerSample))
        return samples;

    // Rare: somewhere in the block a recurrence grows past its bound. Find the sample.
    restore();
    for (int n = 0; n < samples; ++n)
    {
        save();
        if (! runTail (controls, instantsPerSample))
        {
            restore();
            return n;
        }
    }
    return samples;
}

int TubeLoop::settle (const TubeLoopControls& controls) noexcept
{
    for (const int recurrence : { interstageTail, voltageTail, sideChainLowPassTail })
    {
        if ((movingTail & recurrence) == 0)
            continue;
        bool atRest = true;
        for (int ch = 0; ch < numChannels && atRest; ++ch)
            atRest = DSP::restsUnder (states[(std::size_t) ch], [&] (State& s) {
                TailState t = tailOf (s);
                TailPeaks peaks;
                withTail (recurrence, [&] (auto set) {
                    stepTail<decltype (set)::value> (k.interstage, controls, tailDrives[(std::size_t) ch], t, peaks);
                    return true;
                });
                setTail (s, t);
            });
        if (atRest)
            movingTail &= ~recurrence;
    }
    return movingTail;
}

// Channels are independent here: pairs run side by side, an odd one alone. Returns whether every
// value stayed within its bound.
bool TubeLoop::runTail (const TubeLoopControls& controls, int instants) noexcept
{
    bool within = true;
    int ch = 0;
    for (; ch + 1 < numChannels; ch += 2)
        within = runTailOf<2> (controls, ch, instants) && within;
    if (ch < numChannels)
        within = runTailOf<1> (controls, ch, instants) && within;
    return within;
}

template <int Channels>
bool TubeLoop::runTailOf (const TubeLoopControls& controls, int first, int instants) noexcept
{
    return withTail (movingTail, [&] (auto set) {
        TailState s[Channels];
        TailDrive d[Channels];
        for (int i = 0; i < Channels; ++i)
        {
            s[i] = tailOf (states[(std::size_t) (first + i)]);
            d[i] = tailDrives[(std::size_t) (first + i)];
        }
        TailPeaks peaks;
        for (int t = 0; t < instants; ++t)
            for (int i = 0; i < Channels; ++i)
                stepTail<decltype (set)::value> (k.interstage, controls, d[i], s[i], peaks);
        for (int i = 0; i < Channels; ++i)
            setTail (states[(std::size_t) (first + i)], s[i]);
        return peaks.within();
    });
}

} // namespace Quill
