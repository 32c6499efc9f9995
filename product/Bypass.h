#pragma once

#include "DryDelay.h"
#include "EngineIo.h"

namespace Quill
{

// The bypass path: the dry signal through the same delay line the processed path mixes from,
// so that both paths delay alike and the host's latency compensation stays right.
class Bypass
{
public:
    template <typename Sample>
    static void process (DryDelay& delay, int channels, int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept
    {
        for (int n = 0; n < numSamples; ++n)
            for (int ch = 0; ch < channels; ++ch)
                outputs[ch][n] = (Sample) delay.process (ch, finiteOrZero ((double) inputs[ch][n]));
    }
};

} // namespace Quill
