#include "IdlePath.h"

#include "shared/dsp/Numeric.h"

#include <algorithm>

namespace Quill
{

namespace
{
// Every channel's input while the path runs: +0.
const std::array<double, maxEngineChannels> silence {};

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
    if ((moving & loopParts) != 0)
        length = parts.loop.runSilence (parts.controls.loopControls (parts.controls.current()), length);
    runSamples (parts, length, outputs);
    return length;
}

template int IdlePath::runSilence (EngineParts&, int, const float* const*, float* const*) noexcept;
template int IdlePath::runSilence (EngineParts&, int, const double* const*, double* const*) noexcept;

// Between blocks, when one more sample of everything expensive would change nothing. Cheapest
// first: this runs after every block that is not idle.
void IdlePath::tryEnter (EngineParts& parts) noexcept
{
    if (! allowed || ! parts.controls.rests() || ! parts.dryDelay.rests (silence.data()))
        return;

    // With silence coming in, the input stage's outputs only decay: they, and what the
    // interpolation windows hold, must read the first tube pair's table at its centre.
    const TubeLoopControls controls = parts.controls.loopControls (parts.controls.current());
    const double inputBound = TubeLoop::silentInputBound (parts.upsampler.peakGain(), controls.inputGain);
    if (! (parts.inputStage.largestSilentOutput() * SaturationStage::inputScale <= inputBound) || ! (parts.upsampler.largestHeld() <= inputBound))
        return;

    ChannelArray stageOutput {};
    double smallestGain = 1.0;
    if (! parts.loop.rests (controls, stageOutput.data(), smallestGain) || ! parts.downsampler.rests (stageOutput.data()))
        return;

    // The decimation history holds nothing but the resting stage output, so every decimated
    // sample is the same.
    decimatesToSilence = true;
    for (int ch = 0; ch < parts.channels; ++ch)
    {
        const auto c = (std::size_t) ch;
        decimated[c] = parts.downsampler.constantOutput (stageOutput[c]);
        decimatesToSilence = decimatesToSilence && isPositiveZero (decimated[c]);
    }

    gainReduction = std::min (VuNeedle::gainReductionRest, VuNeedle::gainReductionRest * smallestGain);
    active = true;
    moving = inputStagePart | loopParts | outputStagePart | needlePart;
    settle (parts);
}

// Once per idle block: which of the parts still moving have come to rest, each at a point one
// more sample leaves bitwise unchanged.
void IdlePath::settle (EngineParts& parts) noexcept
{
    const int channels = parts.channels;
    const auto settleIf = [this] (int part, bool rests) {
        if (rests)
            moving &= ~part;
    };

    if ((moving & inputStagePart) != 0)
    {
        // Once the stage rests, the interpolation history rests when it holds nothing but the
        // stage's output.
        ChannelArray next {};
        const bool stageRests = parts.inputStage.rests (silence.data(), next.data());
        for (int ch = 0; ch < channels; ++ch)
            next[(std::size_t) ch] *= SaturationStage::inputScale;
        settleIf (inputStagePart, stageRests && parts.upsampler.rests (next.data()));
    }

    if ((moving & loopParts) != 0)
        moving = (moving & ~loopParts) | (parts.loop.settle (parts.controls.loopControls (parts.controls.current())) << loopPartsShift);

    if ((moving & outputStagePart) != 0)
    {
        const auto& frame = parts.controls.current();
        const double scale = VuNeedle::readingGain / channels;
        ChannelArray stageOutput {};
        const bool stageRests = parts.outputStage.rests (decimated.data(), stageOutput.data());
        outputReading = 0.0;
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto c = (std::size_t) ch;
            double mixed = 0.0;
            output[c] = EngineControls::finishOutput (stageOutput[c], 0.0, frame, mixed);
            outputReading += mixed * scale;
        }
        settleIf (outputStagePart, stageRests);
    }

    if ((moving & (outputStagePart | needlePart)) == needlePart)
    {
        const double readings[3] = { 0.0, gainReduction, outputReading };
        settleIf (needlePart, parts.needle.rests (readings, parts.controls.needleSource()));
    }
}

// ---------------------------------------------------------------------------------------------
// Silent samples

// The input side (silence into the input stage and on into the interpolation history) and the
// output side (from the constant decimated signal, the dry signal being silence) of the
// samples, in one pass so that their recurrences overlap. The dry delay and the decimation
// history rest, so they only move on.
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
                DSP::store (y + g * width, parts.inputStage.silentStep<Lane> (g * width) * DSP::splat<Lane> (SaturationStage::inputScale));
            if (n >= firstKept)
                parts.upsampler.push (y);
        }

        double outSum = outputReading;
        if (outputMoves)
        {
            outSum = 0.0;
            for (int g = 0; g < groups; ++g)
            {
                const Lane y = decimatesToSilence ? parts.outputStage.silentStep<Lane> (g * width)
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

} // namespace Quill
