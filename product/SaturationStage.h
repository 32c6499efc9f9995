#pragma once

#include "EngineLimits.h"
#include "shared/dsp/FilterSteps.h"
#include "shared/dsp/Lanes.h"
#include "shared/dsp/Math.h"
#include "shared/dsp/Numeric.h"
#include "shared/dsp/Rest.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Quill
{

// The transformer-like stages before and after the tubes: a high-pass whose input is squeezed
// by (1 - s⁴), where the level s follows the stage's own output and leaks away. Each stage owns
// its coefficients and every channel's state.
class SaturationStage
{
public:
    // How fast the level follows the signal, per second of full-scale output.
    static constexpr double inputRate = 17.4028596888699;
    static constexpr double outputRate = 1.0 / 5.1;
    // The stages' gains into the tubes and out of them: together with the idle tube gain they
    // make the idle small-signal gain about +0.17 dB.
    static constexpr double inputScale = 0.10180672917988891;
    static constexpr double outputScale = 0.022984728208538183;
    // The level leaks away with this time constant.
    static constexpr double decaySeconds = 1.3;
    // Designed for the oversampled rate but run once per base-rate sample, so the corner really
    // sits at 3.4 / factor Hz. That is the sound of the unit; keep it.
    static constexpr double highPassHertz = 3.4;

    explicit SaturationStage (double levelRate) noexcept : rate (levelRate) {}

    void prepare (double sampleRate, double oversampledRate, int processedChannels) noexcept
    {
        inverseSampleRate = 1.0 / sampleRate;
        decay = 1.0 - DSP::Math::exp (-1.0 / (decaySeconds * sampleRate));
        highPass = DSP::firstOrderHighPass (std::min (highPassHertz, DSP::maxFilterFrequency (oversampledRate)), oversampledRate);
        channels = processedChannels;
    }

    void reset() noexcept { state = {}; }

    // One sample of the lanes from channel `first` on.
    template <typename Lane>
    [[gnu::always_inline]] Lane process (Lane x, int first) noexcept
    {
        return step (state, x, first);
    }

    // One sample of silence (+0) into the lanes from channel `first` on: the same bits as
    // process(+0), without the squeeze's chain through the level. The level never leaves
    // [-1, 1] (it is clamped every sample), so (1 - s⁴)·(+0) is +0, whatever s is.
    template <typename Lane>
    [[gnu::always_inline]] Lane silentStep (int first) noexcept
    {
        return step (state, DSP::splat<Lane> (0.0), first, silentSqueeze);
    }

    // Whether one more sample of `inputs` (one per channel) leaves the stage as it is; `outputs`
    // receives what that sample gives.
    bool rests (const double* inputs, double* outputs) const noexcept
    {
        return DSP::restsUnder (state, [&] (State& next) {
            for (int ch = 0; ch < channels; ++ch)
                outputs[ch] = step (next, inputs[ch], ch);
        });
    }

    // The largest output silence will still give (NaN if any is): the next is what the
    // high-pass holds, and none later is larger.
    double largestSilentOutput() const noexcept
    {
        double largest = 0.0;
        for (int ch = 0; ch < channels; ++ch)
            largest = largerMagnitude (largest, state.highPass[(std::size_t) ch]);
        return largest;
    }

private:
    friend struct FerrovoxDspProbe;

    struct State
    {
        std::array<double, maxEngineChannels> level {};
        std::array<double, maxEngineChannels> highPass {};
    };

    // What the input is squeezed by: (1 - s⁴)·x, or +0 when x is known to be +0.
    static constexpr bool fullSqueeze = false;
    static constexpr bool silentSqueeze = true;

    template <typename Lane>
    [[gnu::always_inline]] Lane step (State& s, Lane x, int first, bool silent = fullSqueeze) const noexcept
    {
        using DSP::splat;
        double* const level = s.level.data() + first;
        Lane z = DSP::load<Lane> (s.highPass.data() + first);
        const Lane l = DSP::load<Lane> (level);
        Lane u = x;
        if (! silent)
        {
            const Lane s2 = l * l;
            u = (splat<Lane> (1.0) - s2 * s2) * x;
        }
        const Lane y = DSP::firstOrderStep (highPass, u, z);
        Lane next = l + y * splat<Lane> (inverseSampleRate) * splat<Lane> (rate) - splat<Lane> (decay) * l;
        next = DSP::maxOf (splat<Lane> (-1.0), next);
        next = DSP::minOf (next, splat<Lane> (1.0));
        DSP::store (level, next);
        DSP::store (s.highPass.data() + first, z);
        return y;
    }

    double rate;
    int channels = 0;
    double inverseSampleRate = 0.0;
    double decay = 0.0;
    CoefficientSet highPass;
    State state;
};

} // namespace Quill
