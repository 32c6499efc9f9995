#pragma once

#include "../shared/dsp/BaseDsp.h"
#include "../shared/dsp/CircularBuffer.h"
#include "../shared/dsp/ControlSmoother.h"
#include "../shared/dsp/Numeric.h"
#include "../shared/dsp/Oversampling.h"
#include "Parameters.h"
#include "SaturationStage.h"
#include "TubeLoop.h"
#include "VuNeedle.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>

namespace Quill
{

// Model of a push-pull variable-gain tube compressor: input saturation, an oversampled pair of
// 6BC8 halves whose gain a control voltage sets, an interstage high-pass, a 6CG7 pair, a feedback
// side-chain, decimation, output saturation, make-up, mix and power. This class schedules the
// parts in the order of the signal path; the parts hold the model.
class FerrovoxDsp final : public BaseDsp
{
public:
    static constexpr int maxChannels = 8;
    static constexpr int latency = DSP::filterSpan;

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

    // The parts the idle path still computes; none means all it does is repeat a constant output.
    enum IdlePart
    {
        inputStagePart = 1,
        interstagePart = 2,
        voltagePart = 4,
        sideChainLowPassPart = 8,
        outputStagePart = 16,
        needlePart = 32
    };

    // Whether silence is taking the idle path, and which of its parts still move (IdlePart bits).
    bool isIdle() const noexcept { return idle.active; }
    int idleMovingParts() const noexcept;

private:
    // The one window tests have into the engine's state.
    friend struct FerrovoxDspProbe;

    // Smoothed control slots; the two side-chain filters take five slots each (b0, b1, a1, b2, a2).
    enum Slot : std::size_t
    {
        power = 0,
        inputGain = 1,
        stereoLink = 2,
        thresholdGain = 3,
        limitBias = 4,
        makeUpGain = 5,
        mix = 6,
        scHighPass = 7,
        scLowPass = 12,
        listen = 17,
        numSlots = 18
    };

    using Smoother = DSP::ControlSmoother<numSlots>;
    using ChannelArray = std::array<double, maxChannels>;

    // The last raw values of the controls whose targets combine several of them.
    struct RawControls
    {
        float input = 0.5f;
        float makeUp = 0.5f;
        float listen = 0.0f;
        float mix = 1.0f;
        float attack = 0.5f;
        float release = 0.5f;
    };

    static constexpr int chunkSize = 32;
    static constexpr int maxDecimationWindow = DSP::maxDecimationTaps + chunkSize * DSP::maxOversamplingFactor;

    // Per-sample values handed from the input side of a chunk to the feedback loop and on to the
    // output side.
    struct Chunk
    {
        std::array<Smoother::Frame, chunkSize> controls {};
        std::array<ChannelArray, chunkSize> dry {};
        std::array<std::array<std::array<double, DSP::maxOversamplingFactor>, maxChannels>, chunkSize> up {};
        // The decimator's window: its history, then the chunk's stage output, each instant's
        // channels side by side.
        std::array<ChannelArray, maxDecimationWindow> oversampled {};
        std::array<double, chunkSize> inputReading {};
    };

    // The exact idle path. While the input is exactly zero and the loop, the interpolation and
    // decimation histories and the controls rest at a bitwise fixed point, the loop's work
    // cannot change anything: only the parts that still move are computed, each until it comes
    // to rest too, and the results are the bits full processing gives.
    struct IdleState
    {
        bool active = false;
        bool allowed = true; // off only in tests that compare against full processing
        bool inputStageMoving = true;
        bool interstageMoving = true;
        bool voltageMoving = true;
        bool lowPassMoving = true;
        bool outputMoving = true;
        bool needleMoving = true;
        double gainReduction = 0.0;
        ChannelArray decimated {};
        // What drives the recurrences of the loop that may go on moving alone: each half's
        // plate output into its interstage high-pass, the rectifiers' charge of the control
        // voltage, and each half's side-chain high-pass output into its low-pass.
        std::array<std::array<double, 2>, maxChannels> plates {};
        ChannelArray charge {};
        std::array<std::array<double, 2>, maxChannels> lowPassInput {};
        // The output once the output stage rests.
        ChannelArray output {};
        double outputReading = 0.0;
    };

    template <typename Sample>
    void process (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept;
    template <typename Sample>
    int processIdle (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept;
    template <typename Sample>
    int silentLength (int numSamples, const Sample* const* inputs) const noexcept;
    template <typename Sample>
    void runIdleSamples (int numSamples, Sample* const* outputs) noexcept;
    int advanceIdleLoop (int numSamples) noexcept;
    bool runIdleLoopTail (int numSamples) noexcept;
    template <int Channels>
    bool runIdleLoopTailFor (int first, int numSamples) noexcept;
    bool enterIdleLoop (const TubeLoopControls& controls, const std::array<TubeLoopState<double>, maxChannels>& next,
                        const double (&halves)[maxChannels][2], const double (&means)[2], const ChannelArray& stageOutput) noexcept;
    void tryEnterIdle() noexcept;
    bool controlsAtRest() const noexcept;
    bool inputSideAtRest() const noexcept;
    void updateIdleParts() noexcept;
    double idleInputSample (double& level, double& highPass) const noexcept;
    double idleOutputSample (std::size_t c, double& level, double& highPass, const Smoother::Frame& frame, double scale, double& reading) const noexcept;
    double restInputBound() const noexcept;
    static double secondPairCentreBound() noexcept;
    bool usesPairHistory() const noexcept;
    template <typename Lane>
    static Lane finishOutput (Lane stageOutput, Lane dry, const Smoother::Frame& frame, Lane& mixed) noexcept;
    TubeLoopControls loopControls (const Smoother::Frame& frame) const noexcept;
    template <typename Sample>
    void processBypassed (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept;
    template <typename Sample>
    void processChunk (int length, const Sample* const* inputs, Sample* const* outputs, int start) noexcept;
    template <typename Lane, int Groups, typename Sample>
    void processChunkFor (int length, const Sample* const* inputs, Sample* const* outputs, int start) noexcept;
    template <typename Lane, int Groups, typename Sample>
    void prepareSample (int s, const Sample* const* inputs, int start) noexcept;
    template <typename Lane, int Groups>
    double runPhase (int s, int p, TubeLoopState<Lane>* state) noexcept;
    void loadDecimationHistory() noexcept;
    void storeDecimationHistory (int length) noexcept;
    template <int Groups>
    int groupsOf (int laneWidth) const noexcept;
    double meanShare (double x) const noexcept { return exactMean ? x * inverseChannels : x / processedChannels; }

    void applyControl (Control control, float value) noexcept;
    void applyDefaultControls() noexcept;
    void resetRunningState() noexcept;
    void updateGainTargets() noexcept;
    void updateTimeCoefficients() noexcept;
    void setFilterTarget (std::size_t firstSlot, const CoefficientSet& c) noexcept;

    Smoother smoother;
    bool snapOnNextBlock = false;
    RawControls raw;
    std::atomic<bool> powerOn { true };
    int compressionMode = 0;
    int vuMode = VuNeedle::gainReduction;

    // Oversampling
    int oversamplingFactor = 1;
    int processedChannels = 0;
    double oversampledRate = 0.0;
    DSP::PolyphaseInterpolator interpolator;
    DSP::Decimator decimator;
    std::unique_ptr<DSP::CircularBuffer> upsamplingHistory;
    std::unique_ptr<DSP::CircularBuffer> downsamplingHistory;
    std::unique_ptr<DSP::CircularBuffer> dryDelay;
    // Two channels without oversampling keep their interpolation history here, side by side.
    DSP::Vec2 pairHistory[2 * DSP::interpolationTaps] {};
    int pairHistoryPosition = 0;
    // The channel mean divides by the count; for 1, 2, 4 and 8 a multiplication is exact.
    bool exactMean = true;
    double inverseChannels = 1.0;
    Chunk chunk;

    // The model
    SaturationStage saturation;
    SaturationStage::State<maxChannels> inputStage;
    SaturationStage::State<maxChannels> outputStage;
    TubeLoopCoefficients loopCoefficients;
    std::array<TubeLoopState<double>, maxChannels> loop {};
    VuNeedle needle;

    IdleState idle;
};

} // namespace Quill
