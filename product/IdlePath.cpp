#include "IdlePath.h"

#include "../shared/dsp/Numeric.h"
#include "../shared/dsp/Rest.h"

#include <algorithm>
#include <cmath>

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

// Inputs this small read the first pair's table at its centre, as zero does.
double restInputBound (const EngineParts& parts) noexcept
{
    return tubeTableCentreWidth
           / (restInputMargin * FERROVOX6BC8PLATETABLE[0] * parts.upsampler.peakGain() * parts.controls.current()[EngineControls::inputGain]);
}

// Inputs this small read the second pair's table at its centre, as zero does.
double secondPairCentreBound() noexcept
{
    return tubeTableCentreWidth / (restInputMargin * FERROVOX6CG7PLATETABLE[0]);
}

bool withinTailBound (double x) noexcept
{
    return std::abs (x) <= Circuit::loopTailBound;
}

// The dry delay holds only zeros, and neither the interpolation windows nor anything the input
// stage will still write into them can move the first tube pair off its table's centre: with
// silence coming in, the stage's output from now on is its high-pass state decaying. Cheapest
// first: this runs after every block that is not idle.
bool inputSideRests (const EngineParts& parts) noexcept
{
    if (! parts.dryDelay.holdsOnlyZeros())
        return false;
    const double bound = restInputBound (parts);
    for (int ch = 0; ch < parts.channels; ++ch)
        if (! (std::abs (parts.inputStage.highPassState (ch) * SaturationStage::inputScale) <= bound))
            return false;
    return parts.upsampler.allWithin (bound);
}

template <typename Sample>
int silentLength (int channels, int numSamples, const Sample* const* inputs) noexcept
{
    for (int n = 0; n < numSamples; ++n)
        for (int ch = 0; ch < channels; ++ch)
            if (! isPositiveZero ((double) inputs[ch][n]))
                return n;
    return numSamples;
}
} // namespace

template <typename Sample>
int IdlePath::runSilence (EngineParts& parts, int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept
{
    int length = silentLength (parts.channels, numSamples, inputs);
    length = advanceLoopTail (parts, length);
    runSamples (parts, length, outputs);
    return length;
}

template int IdlePath::runSilence (EngineParts&, int, const float* const*, float* const*) noexcept;
template int IdlePath::runSilence (EngineParts&, int, const double* const*, double* const*) noexcept;

// ---------------------------------------------------------------------------------------------
// Entering

// Between blocks, when one more instant of everything expensive would change nothing.
void IdlePath::tryEnter (EngineParts& parts) noexcept
{
    if (! allowed || ! parts.controls.glideRests() || ! inputSideRests (parts))
        return;

    // One instant of the loop as the full path runs it; the interpolated input is too small to
    // move the tube tables off their centre, so it stands as zero.
    const TubeLoopControls controls = parts.controls.loopControls (parts.controls.current());
    LoopStates next;
    for (int ch = 0; ch < parts.channels; ++ch)
        next[(std::size_t) ch] = parts.loop.channel (ch);
    ChannelArray stageOutput {};
    const double gMin = parts.loop.runInstant<double, 0> (controls, silentPhases, 0, next.data(), stageOutput.data(), drives.data());
    if (! onlyTailMoves (parts, controls, next, stageOutput))
        return;

    // The decimator's history holds nothing but the resting stage output, so every decimated
    // sample is the same.
    for (int ch = 0; ch < parts.channels; ++ch)
        if (! parts.downsampler.holdsOnly (ch, stageOutput[(std::size_t) ch]))
            return;
    decimatesToSilence = true;
    for (int ch = 0; ch < parts.channels; ++ch)
    {
        decimated[(std::size_t) ch] = parts.downsampler.constantOutput (stageOutput[(std::size_t) ch]);
        decimatesToSilence = decimatesToSilence && isPositiveZero (decimated[(std::size_t) ch]);
    }

    gainReduction = std::min (VuNeedle::gainReductionRest, VuNeedle::gainReductionRest * gMin);
    active = true;
    moving |= inputStagePart | outputStagePart | needlePart;
    updateMovingParts (parts);
}

// Whether the loop, one instant on from its state (`next`), rests except for recurrences that
// only feed themselves while they are this small: each half's interstage high-pass, whose output
// stays within the second pair's table centre; the control voltage, which the first pair's bias
// then ignores and the detector subtracts from a bias above 4 V; and, with listen off, the
// side-chain low-pass. Sets which of them still move.
bool IdlePath::onlyTailMoves (const EngineParts& parts, const TubeLoopControls& controls, const LoopStates& next, const ChannelArray& stageOutput) noexcept
{
    bool interstageRests = true;
    bool voltageRests = true;
    bool lowPassRests = true;
    for (int ch = 0; ch < parts.channels; ++ch)
    {
        const auto& before = parts.loop.channel (ch);
        const auto& after = next[(std::size_t) ch];
        bool rests = true;
        for (int h = 0; h < 2; ++h)
        {
            rests = rests && sameBits (after.detector[h], before.detector[h]);
            interstageRests = interstageRests && sameBits (after.interstage[h], before.interstage[h]);
            for (int w = 0; w < 2; ++w)
            {
                rests = rests && sameBits (after.highPass[h][w], before.highPass[h][w]);
                lowPassRests = lowPassRests && sameBits (after.lowPass[h][w], before.lowPass[h][w]);
            }
        }
        voltageRests = voltageRests && sameBits (after.voltage, before.voltage);
        if (! rests)
            return false;
    }

    const auto& k = parts.loop.coefficients();
    const double interstageBound = secondPairCentreBound();
    for (int ch = 0; ch < parts.channels && ! interstageRests; ++ch)
        for (int h = 0; h < 2; ++h)
        {
            double state = parts.loop.channel (ch).interstage[h];
            if (! (std::abs (DSP::firstOrderStep (k.interstage, drives[(std::size_t) ch].plates[h], state)) <= interstageBound))
                return false;
        }

    for (int ch = 0; ch < parts.channels && ! voltageRests; ++ch)
        if (! withinTailBound (parts.loop.channel (ch).voltage))
            return false;

    if (! lowPassRests)
    {
        // With listen on, the low-pass is the output.
        if (controls.listen != 0.0)
            return false;
        for (int ch = 0; ch < parts.channels; ++ch)
        {
            const auto c = (std::size_t) ch;
            // Listen's share, an exact zero, vanishes from the stage output unless that is -0.
            if (stageOutput[c] == 0.0 && std::signbit (stageOutput[c]))
                return false;
            for (int h = 0; h < 2; ++h)
            {
                double lowPass[2] = { parts.loop.channel (ch).lowPass[h][0], parts.loop.channel (ch).lowPass[h][1] };
                if (! withinTailBound (DSP::biquadStep (controls.lowPass, drives[c].lowPassInput[h], lowPass)))
                    return false;
            }
        }
    }

    moving = (moving & ~loopTailParts) | (interstageRests ? 0 : interstagePart) | (voltageRests ? 0 : voltagePart)
             | (lowPassRests ? 0 : sideChainLowPassPart);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Resting parts

// Once per idle block: which of the parts still moving have come to rest, each at a point one
// more sample leaves bitwise unchanged.
void IdlePath::updateMovingParts (EngineParts& parts) noexcept
{
    const int channels = parts.channels;
    const auto settle = [this] (int part, bool rests) {
        if (rests)
            moving &= ~part;
    };

    if ((moving & inputStagePart) != 0)
    {
        const ChannelArray silence {};
        ChannelArray next {};
        bool rests = parts.inputStage.restsAt (silence.data(), channels, next.data());
        for (int ch = 0; ch < channels && rests; ++ch)
            rests = parts.upsampler.holdsOnly (ch, next[(std::size_t) ch] * SaturationStage::inputScale);
        settle (inputStagePart, rests);
    }

    // The loop's recurrences, each from its drive.
    const auto& k = parts.loop.coefficients();
    const TubeLoopControls controls = parts.controls.loopControls (parts.controls.current());
    const auto loopRests = [&] (int part, auto step) {
        if ((moving & part) == 0)
            return;
        bool rests = true;
        for (int ch = 0; ch < channels && rests; ++ch)
        {
            const auto& drive = drives[(std::size_t) ch];
            rests = DSP::restsUnder (parts.loop.channel (ch), [&] (TubeLoop::State& s) { step (s, drive); });
        }
        settle (part, rests);
    };
    loopRests (interstagePart, [&] (TubeLoop::State& s, const TubeLoopDrive<double>& drive) {
        for (int h = 0; h < 2; ++h)
            DSP::firstOrderStep (k.interstage, drive.plates[h], s.interstage[h]);
    });
    loopRests (voltagePart, [&] (TubeLoop::State& s, const TubeLoopDrive<double>& drive) {
        s.voltage = nextControlVoltage (controls, s.voltage, drive.charge);
    });
    loopRests (sideChainLowPassPart, [&] (TubeLoop::State& s, const TubeLoopDrive<double>& drive) {
        for (int h = 0; h < 2; ++h)
            DSP::biquadStep (controls.lowPass, drive.lowPassInput[h], s.lowPass[h]);
    });

    const int source = parts.controls.needleSource();
    if ((moving & outputStagePart) != 0)
    {
        const auto& frame = parts.controls.current();
        const double scale = VuNeedle::readingGain / channels;
        ChannelArray stageOutput {};
        const bool rests = parts.outputStage.restsAt (decimated.data(), channels, stageOutput.data());
        outputReading = 0.0;
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto c = (std::size_t) ch;
            double mixed = 0.0;
            output[c] = EngineControls::finishOutput (stageOutput[c], 0.0, frame, mixed);
            outputReading += mixed * scale;
        }
        settle (outputStagePart, rests);
    }

    if ((moving & (outputStagePart | needlePart)) == needlePart)
    {
        const double readings[3] = { 0.0, gainReduction, outputReading };
        settle (needlePart, parts.needle.restsAt (readings, source));
    }
}

// ---------------------------------------------------------------------------------------------
// Silent samples

// The input side (silence into the input stage and on into the interpolation history) and the
// output side (from the constant decimated signal, the dry signal being silence) of the
// samples, in one pass so that their recurrences overlap. The dry delay and the decimation
// history hold one value throughout, so they only move on.
template <typename Sample>
void IdlePath::runSamples (EngineParts& parts, int numSamples, Sample* const* outputs) noexcept
{
    parts.dryDelay.skip (numSamples);
    parts.downsampler.skip (numSamples);
    if ((moving & inputStagePart) == 0)
        parts.upsampler.skip (numSamples);
    if ((moving & outputStagePart) == 0)
        for (int ch = 0; ch < parts.channels; ++ch)
            std::fill (outputs[ch], outputs[ch] + numSamples, (Sample) output[(std::size_t) ch]);
    if ((moving & (inputStagePart | outputStagePart | needlePart)) == 0)
        return;

    // Channels in pairs where they pair up: the stages' lanes give each channel its own bits.
    if (parts.channels % 2 == 0)
        runSamplesIn<DSP::Vec2> (parts, numSamples, outputs);
    else
        runSamplesIn<double> (parts, numSamples, outputs);
}

template <typename Lane, typename Sample>
void IdlePath::runSamplesIn (EngineParts& parts, int numSamples, Sample* const* outputs) noexcept
{
    constexpr int width = DSP::laneCount<Lane>;
    const int channels = parts.channels;
    const int groups = channels / width;
    const bool input = (moving & inputStagePart) != 0;
    const bool outputMoves = (moving & outputStagePart) != 0;
    const auto& frame = parts.controls.current();
    const double scale = VuNeedle::readingGain / channels;
    const int source = parts.controls.needleSource();

    // Only the newest samples of the input stage stay in the interpolation history; the window
    // moves on over the others, which the next ones overwrite.
    const int firstKept = std::max (0, numSamples - DSP::interpolationTaps);
    if (input)
        parts.upsampler.skip (firstKept);

    for (int n = 0; n < numSamples; ++n)
    {
        if (input)
        {
            double y[maxEngineChannels];
            for (int g = 0; g < groups; ++g)
                DSP::store (y + g * width, parts.inputStage.processSilence<Lane> (g * width) * DSP::splat<Lane> (SaturationStage::inputScale));
            if (n >= firstKept)
                parts.upsampler.push (y);
        }

        double outSum = outputReading;
        if (outputMoves)
        {
            outSum = 0.0;
            for (int g = 0; g < groups; ++g)
            {
                const Lane y = decimatesToSilence ? parts.outputStage.processSilence<Lane> (g * width)
                                                  : parts.outputStage.process<Lane> (DSP::load<Lane> (decimated.data() + g * width), g * width);
                Lane mixed;
                const Lane out = EngineControls::finishOutput (y, DSP::splat<Lane> (0.0), frame, mixed);
                for (int i = 0; i < width; ++i)
                {
                    outSum += DSP::lane (mixed, i) * scale;
                    outputs[g * width + i][n] = (Sample) DSP::lane (out, i);
                }
            }
        }
        const double readings[3] = { 0.0, gainReduction, outSum };
        parts.needle.update (readings, source);
    }
}

// ---------------------------------------------------------------------------------------------
// The loop's recurrences

// The loop's self-feeding recurrences alone, every instant. Stops before the first sample at
// which one would leave its bound, with that sample's state as it was.
int IdlePath::advanceLoopTail (EngineParts& parts, int numSamples) noexcept
{
    if ((moving & loopTailParts) == 0)
        return numSamples;

    const int channels = parts.channels;
    LoopStates saved;
    const auto save = [&] {
        for (int ch = 0; ch < channels; ++ch)
            saved[(std::size_t) ch] = parts.loop.channel (ch);
    };
    const auto restore = [&] {
        for (int ch = 0; ch < channels; ++ch)
            parts.loop.channel (ch) = saved[(std::size_t) ch];
    };
    save();
    if (runLoopTail (parts, numSamples))
        return numSamples;

    // Rare: somewhere in the block a recurrence grows past its bound. Find the sample.
    restore();
    for (int n = 0; n < numSamples; ++n)
    {
        save();
        if (! runLoopTail (parts, 1))
        {
            restore();
            return n;
        }
    }
    return numSamples;
}

// Channels are independent here: pairs run side by side, an odd one alone.
bool IdlePath::runLoopTail (EngineParts& parts, int numSamples) noexcept
{
    bool within = true;
    int ch = 0;
    for (; ch + 1 < parts.channels; ch += 2)
        within = runLoopTailFor<2> (parts, ch, numSamples) && within;
    if (ch < parts.channels)
        within = runLoopTailFor<1> (parts, ch, numSamples) && within;
    return within;
}

// One loop for each set of recurrences still moving: without a branch inside, what their steps
// take from constant inputs is taken once, outside the loop.
template <int Channels>
bool IdlePath::runLoopTailFor (EngineParts& parts, int first, int numSamples) noexcept
{
    switch (moving & loopTailParts)
    {
        case interstagePart: return runLoopTailOf<Channels, interstagePart> (parts, first, numSamples);
        case voltagePart: return runLoopTailOf<Channels, voltagePart> (parts, first, numSamples);
        case sideChainLowPassPart: return runLoopTailOf<Channels, sideChainLowPassPart> (parts, first, numSamples);
        case interstagePart | voltagePart: return runLoopTailOf<Channels, interstagePart | voltagePart> (parts, first, numSamples);
        case interstagePart | sideChainLowPassPart:
            return runLoopTailOf<Channels, interstagePart | sideChainLowPassPart> (parts, first, numSamples);
        case voltagePart | sideChainLowPassPart:
            return runLoopTailOf<Channels, voltagePart | sideChainLowPassPart> (parts, first, numSamples);
        case loopTailParts: return runLoopTailOf<Channels, loopTailParts> (parts, first, numSamples);
        default: return true;
    }
}

// The interstage high-pass, control voltage and side-chain low-pass steps of the full loop, from
// their drives, which hold still; each half in one lane. Returns whether every value stayed
// within its bound.
template <int Channels, int Moving>
bool IdlePath::runLoopTailOf (EngineParts& parts, int first, int numSamples) noexcept
{
    using DSP::maxOf;
    constexpr bool interstage = (Moving & interstagePart) != 0;
    constexpr bool voltage = (Moving & voltagePart) != 0;
    constexpr bool lowPass = (Moving & sideChainLowPassPart) != 0;
    const auto& k = parts.loop.coefficients();
    const TubeLoopControls controls = parts.controls.loopControls (parts.controls.current());

    Vec2 plates[Channels], stage[Channels], lowPassInput[Channels], lowPassState[Channels][2];
    double volts[Channels], charge[Channels];
    for (int i = 0; i < Channels; ++i)
    {
        const auto& s = parts.loop.channel (first + i);
        const auto& drive = drives[(std::size_t) (first + i)];
        plates[i] = Vec2 { drive.plates[0], drive.plates[1] };
        stage[i] = Vec2 { s.interstage[0], s.interstage[1] };
        volts[i] = s.voltage;
        charge[i] = drive.charge;
        lowPassInput[i] = Vec2 { drive.lowPassInput[0], drive.lowPassInput[1] };
        for (int w = 0; w < 2; ++w)
            lowPassState[i][w] = Vec2 { s.lowPass[0][w], s.lowPass[1][w] };
    }

    Vec2 largestStage {}, largestLowPass {};
    double largestVolts = 0.0;
    const int instants = numSamples * parts.factor;
    for (int t = 0; t < instants; ++t)
        for (int i = 0; i < Channels; ++i)
        {
            if constexpr (interstage)
            {
                const Vec2 h = DSP::firstOrderStep (k.interstage, plates[i], stage[i]);
                largestStage = maxOf (largestStage, maxOf (h, -h));
            }
            if constexpr (voltage)
            {
                volts[i] = nextControlVoltage (controls, volts[i], charge[i]);
                largestVolts = std::max (largestVolts, std::abs (volts[i]));
            }
            if constexpr (lowPass)
            {
                const Vec2 y = DSP::biquadStep (controls.lowPass, lowPassInput[i], lowPassState[i]);
                largestLowPass = maxOf (largestLowPass, maxOf (y, -y));
            }
        }

    for (int i = 0; i < Channels; ++i)
    {
        auto& s = parts.loop.channel (first + i);
        s.interstage[0] = stage[i][0];
        s.interstage[1] = stage[i][1];
        s.voltage = volts[i];
        for (int w = 0; w < 2; ++w)
        {
            s.lowPass[0][w] = lowPassState[i][w][0];
            s.lowPass[1][w] = lowPassState[i][w][1];
        }
    }
    return std::max (largestStage[0], largestStage[1]) <= secondPairCentreBound() && largestVolts <= Circuit::loopTailBound
           && std::max (largestLowPass[0], largestLowPass[1]) <= Circuit::loopTailBound;
}

} // namespace Quill
