#pragma once

#include <cmath>
#include <cstddef>
#include <cstring>

namespace Quill
{

// One NaN or infinity in the feedback loop would stay in the control voltage and every filter
// until the next preparation; such a sample is taken as silence before it reaches any state.
inline double finiteOrZero (double x) noexcept
{
    return std::isfinite (x) ? x : 0.0;
}

// Outputs beyond the processed channels (mono in, stereo out) have no path of their own: they
// carry the first channel rather than whatever the host's buffer held.
template <typename Sample>
void repeatFirstChannel (Sample* const* outputs, int firstExtra, int numOutputs, int numSamples) noexcept
{
    for (int ch = firstExtra; ch < numOutputs; ++ch)
        std::memcpy (outputs[ch], outputs[0], sizeof (Sample) * (std::size_t) numSamples);
}

} // namespace Quill
