#pragma once

#include "EngineParts.h"
#include "IdlePath.h"
#include "shared/dsp/BaseDsp.h"

#include <array>
#include <cstddef>

namespace Quill
{

// Model of a push-pull variable-gain tube compressor: input saturation, an oversampled pair of
// 6BC8 halves whose gain a control voltage sets, an interstage high-pass, a 6CG7 pair, a feedback
// side-chain, decimation, output saturation, make-up, mix and power. The parts hold the model and
// their state; this class schedules them in the order of the signal path, and hands silence to
// the idle path.
class FerrovoxDsp final : public BaseDsp
{
public:
    static constexpr int maxChannels = maxEngineChannels;
    static constexpr int latency = DryDelay::length;

    FerrovoxDsp();
    ~FerrovoxDsp() override = default;

    void prepareToPlay (double newSampleRate, int newBlockSize, int newNumInputChannels, int newNumOutputChannels) override;
    void releaseResources() override {}
    void parameterChanged (int index, float value) override;
    void processFloat (int numSamples, const float* const* inputs, float* const* outputs) noexcept override;
    void processDouble (int numSamples, const double* const* inputs, double* const* outputs) noexcept override;
    void processBypassedFloat (int numSamples, const float* const* inputs, float* const* outputs) noexcept override;
    void processBypassedDouble (int numSamples, const double* const* inputs, double* const* outputs) noexcept override;
    double getMeterValue (int index) const noexcept override;
    double getHostMeterValue (int index) const noexcept override;

    // Whether silence is taking the idle path, and which of its parts still move (IdlePath::Part
    // bits).
    bool isIdle() const noexcept { return idle.isActive(); }
    int idleMovingParts() const noexcept { return idle.movingParts(); }

private:
    // The one window tests have into the engine's state.
    friend struct FerrovoxDspProbe;

    static constexpr int chunkSize = engineChunkSize;
    using ChannelArray = std::array<double, maxChannels>;

    // Per-sample values handed from the input side of a chunk to the feedback loop and on to the
    // output side.
    struct Chunk
    {
        std::array<EngineControls::Frame, chunkSize> controls {};
        std::array<ChannelArray, chunkSize> dry {};
        std::array<TubeLoop::PhaseRow, chunkSize> up {};
        std::array<double, chunkSize> inputReading {};
    };

    template <typename Sample>
    void process (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept;
    template <typename Sample>
    void processChunk (int length, const Sample* const* inputs, Sample* const* outputs, int start) noexcept;
    template <typename Lane, int Groups, typename Sample>
    void processChunkFor (int length, const Sample* const* inputs, Sample* const* outputs, int start) noexcept;
    template <typename Lane, int Groups, typename Sample>
    void prepareSample (int s, const Sample* const* inputs, int start) noexcept;
    template <typename Lane, int Groups, typename Sample>
    [[gnu::always_inline]] inline void finishSample (int s, const double* decimated, double gainReduction, Sample* const* outputs, int start) noexcept;
    template <typename Sample>
    void processBypassed (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept;
    void resetRunningState() noexcept;

    EngineParts parts;
    IdlePath idle;
    bool snapOnNextBlock = false;
    Chunk chunk;
};

} // namespace Quill
