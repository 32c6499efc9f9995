#pragma once

#include "DryDelay.h"
#include "EngineControls.h"
#include "EngineLimits.h"
#include "SaturationStage.h"
#include "TubeLoop.h"
#include "VuNeedle.h"
#include "shared/dsp/Downsampler.h"
#include "shared/dsp/Upsampler.h"

namespace Quill
{

// The engine's parts, in the order of the signal path. Each owns its state and its preparation;
// the engine schedules them, and the idle path asks them whether they rest.
struct EngineParts
{
    using Downsampler = DSP::Downsampler<maxEngineChannels, engineChunkSize * DSP::maxOversamplingFactor>;

    // Allocates the delay lines and histories, then designs every filter; throws only if an
    // allocation fails, and then leaves the parts to be prepared again.
    void prepare (double sampleRate, int processedChannels);
    // Every running state back to where a preparation leaves it; controls keep their targets.
    void reset() noexcept;

    EngineControls controls;
    DryDelay dryDelay;
    SaturationStage inputStage { SaturationStage::inputRate };
    DSP::Upsampler upsampler;
    TubeLoop loop;
    Downsampler downsampler;
    SaturationStage outputStage { SaturationStage::outputRate };
    VuNeedle needle;

    // Channels processed (the smaller of the input and output counts, at most maxEngineChannels)
    // and the oversampling factor.
    int channels = 0;
    int factor = 1;
};

} // namespace Quill
