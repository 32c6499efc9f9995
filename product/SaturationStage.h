#pragma once

#include "../shared/dsp/Filters.h"
#include "../shared/dsp/Lanes.h"

#include <algorithm>
#include <cmath>

namespace Quill
{

// The transformer-like stages before and after the tubes: a high-pass whose input is squeezed
// by (1 - s⁴), where the level s follows the stage's own output and leaks away.
class SaturationStage
{
public:
    // How fast the level follows the signal, per second of full-scale output.
    static constexpr double inputRate = 17.4028596888699;
    static constexpr double outputRate = 0.19607843137254904; // 1 / 5.1
    // The stages' gains into the tubes and out of them: together with the idle tube gain they
    // make the idle small-signal gain about +0.17 dB.
    static constexpr double inputScale = 0.10180672917988891;
    static constexpr double outputScale = 0.022984728208538183;
    // The level leaks away with this time constant.
    static constexpr double decaySeconds = 1.3;
    // Designed for the oversampled rate but run once per base-rate sample, so the corner really
    // sits at 3.4 / factor Hz. That is the sound of the unit; keep it.
    static constexpr double highPassHertz = 3.4;

    // One stage's running state for every channel.
    template <std::size_t Channels>
    struct State
    {
        std::array<double, Channels> level {};
        std::array<double, Channels> highPass {};
    };

    void prepare (double sampleRate, double oversampledRate) noexcept
    {
        inverseSampleRate = 1.0 / sampleRate;
        decay = 1.0 - std::exp (-1.0 / (decaySeconds * sampleRate));
        highPass = DSP::firstOrderHighPass (std::min (highPassHertz, DSP::maxFilterFrequency (oversampledRate)), oversampledRate);
    }

    // One sample of the lanes whose state starts at level[0] and highPassState[0].
    template <typename Lane>
    Lane process (Lane x, double* level, double* highPassState, double rate) const noexcept
    {
        using DSP::splat;
        const Lane l = DSP::load<Lane> (level);
        Lane z = DSP::load<Lane> (highPassState);
        const Lane s2 = l * l;
        const Lane u = (splat<Lane> (1.0) - s2 * s2) * x;
        const Lane y = splat<Lane> (highPass.b0) * u + z;
        z = splat<Lane> (highPass.b1) * u - splat<Lane> (highPass.a1) * y;
        Lane next = l + y * splat<Lane> (inverseSampleRate) * splat<Lane> (rate) - splat<Lane> (decay) * l;
        next = DSP::maxOf (splat<Lane> (-1.0), next);
        next = DSP::minOf (next, splat<Lane> (1.0));
        DSP::store (level, next);
        DSP::store (highPassState, z);
        return y;
    }

private:
    friend struct FerrovoxDspProbe;

    double inverseSampleRate = 0.0;
    double decay = 0.0;
    CoefficientSet highPass;
};

} // namespace Quill
