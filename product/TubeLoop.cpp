#include "TubeLoop.h"

#include <algorithm>

namespace Quill
{

TubeLoop::TubeLoop()
{
    k.bc8Steps = tubeTableSteps().bc8.data();
    k.cg7Steps = tubeTableSteps().cg7.data();
}

void TubeLoop::prepare (double oversampledRate, int channels) noexcept
{
    const double maxFrequency = DSP::maxFilterFrequency (oversampledRate);
    k.interstage = DSP::firstOrderHighPass (std::min (Circuit::interstageHertz, maxFrequency), oversampledRate);
    k.detector = DSP::firstOrderHighPass (std::min (Circuit::detectorHertz, maxFrequency), oversampledRate);
    numChannels = channels;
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
}

} // namespace Quill
