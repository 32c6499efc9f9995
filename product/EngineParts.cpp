/*
 * Prepares and resets the engine's parts in signal order. prepare picks the oversampling factor
 * from the rate, designs both resampling filters into stack arrays and prepares the resamplers and
 * dry delay. It then records channels and factor and hands the oversampled rate to the
 * rate-dependent parts. reset snaps the controls before clearing every running state.
 */
#include "EngineParts.h"

namespace Quill
{

void EngineParts::prepare (double sampleRate, int processedChannels)
{
    const int newFactor = DSP::oversamplingFactorFor (sampleRate);
    double upsampling[DSP::maxOversamplingFactor][DSP::interpolationTaps];
    double downsampling[DSP::maxDecimationTaps];
    DSP::designOversamplingFilters (newFactor, upsampling, downsampling);
    upsampler.prepare (newFactor, processedChannels, upsampling);
    downsampler.prepare (newFactor, processedChannels, downsampling);
    dryDelay.prepare (processedChannels);

    channels = processedChannels;
    factor = newFactor;
    // With a factor of 4 at 48000 Hz, for example, the stages, loop and controls run at 192000 Hz.
    const double oversampledRate = factor * sampleRate;
    inputStage.prepare (sampleRate, oversampledRate, channels);
    outputStage.prepare (sampleRate, oversampledRate, channels);
    loop.prepare (oversampledRate, factor, channels);
    needle.prepare (sampleRate);
    controls.prepare (sampleRate, oversampledRate);
}

void EngineParts::reset() noexcept
{
    controls.snap();
    dryDelay.reset();
    inputStage.reset();
    upsampler.reset();
    loop.reset();
    downsampler.reset();
    outputStage.reset();
    // The needle restarts for the source that the VU Mode control currently selects.
    needle.reset (controls.needleSource());
}

} // namespace Quill
