#pragma once

#include "../shared/dsp/BaseDsp.h"
#include "../shared/dsp/CircularBuffer.h"
#include "../shared/dsp/Filters.h"
#include "../shared/dsp/Oversampling.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <memory>

namespace Quill
{

struct TubeTableSteps;

// Model of a push-pull variable-gain tube compressor: input saturation, an oversampled pair of
// 6BC8 halves whose gain a control voltage sets, an interstage high-pass, a 6CG7 pair, a feedback
// side-chain, decimation, output saturation, make-up, mix and power.
class FerrovoxDsp final : public BaseDsp
{
public:
    static constexpr int maxChannels = 8;
    static constexpr int latency = 32;
    static constexpr std::size_t numSlots = 18;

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
        listen = 17
    };

    enum ParameterIndex
    {
        powerParameter = 0,
        modeParameter,
        linkParameter,
        inputParameter,
        makeUpParameter,
        thresholdParameter,
        attackParameter,
        releaseParameter,
        mixParameter,
        scHighParameter,
        scLowParameter,
        scListenParameter,
        vuModeParameter
    };

    explicit FerrovoxDsp (BaseProcessor* owner = nullptr);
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

    // Read-only views for tests and tools.
    int getOversamplingFactor() const noexcept { return oversamplingFactor; }
    int getProcessedChannels() const noexcept { return processedChannels; }
    double getSmoothedValue (std::size_t slot) const noexcept { return smoothedValues[slot]; }
    double getTargetValue (std::size_t slot) const noexcept { return targetValues[slot]; }
    double getControlVoltage (int channel) const noexcept { return controlVoltage[(std::size_t) channel]; }
    double getDetectorState (int half, int channel) const noexcept { return detectorState[(std::size_t) half][(std::size_t) channel]; }
    double getAttackCoefficient() const noexcept { return attackCoefficient; }
    double getReleaseCoefficient() const noexcept { return releaseCoefficient; }
    double getSmoothingCoefficient() const noexcept { return smoothingCoefficient; }
    int getVuMode() const noexcept { return vuMode; }
    double getRawMeterValue() const noexcept { return meterValue.load (std::memory_order_relaxed); }
    const double* getUpsamplingCoefficients (int phase) const noexcept { return upsamplingCoefficients[phase]; }
    const double* getDownsamplingCoefficients() const noexcept { return downsamplingCoefficients; }
    const CoefficientSet& getStageHighPass() const noexcept { return stageHighPass; }
    const CoefficientSet& getInterstageHighPass() const noexcept { return interstageHighPass; }
    const CoefficientSet& getDetectorHighPass() const noexcept { return detectorHighPass; }
    const CoefficientSet& getVuFilter() const noexcept { return vuFilter; }
    const DSP::CircularBuffer* getDryDelay() const noexcept { return dryDelay.get(); }

    // Rectifier of the detector, one half: the square law below 4, held at its value there from 4
    // up, so the term stays continuous and bounded. Inline: it sits on the feedback loop.
    static double rectify (double d) noexcept
    {
        const double t = std::min (d, 4.0) + 4.0;
        return t * t;
    }

private:
    using ChannelArray = std::array<double, maxChannels>;
    // Two doubles handled as one: element-wise arithmetic, each lane exactly as scalar code.
    using Vec2 = double __attribute__ ((vector_size (16)));

    static constexpr int chunkSize = 32;
    static constexpr int maxDecimationWindow = DSP::maxDecimationTaps + chunkSize * DSP::maxOversamplingFactor;

    // Per-sample values handed from the input side of a chunk to the feedback loop and on to the
    // output side.
    struct Chunk
    {
        std::array<std::array<double, numSlots>, chunkSize> controls {};
        std::array<ChannelArray, chunkSize> dry {};
        std::array<std::array<std::array<double, DSP::maxOversamplingFactor>, maxChannels>, chunkSize> up {};
        // The decimator's window: its history, then the chunk's stage output, with each phase's
        // channels side by side.
        std::array<ChannelArray, maxDecimationWindow> oversampled {};
        std::array<double, chunkSize> inputReading {};
    };

    void glide() noexcept;
    template <typename Sample>
    void processChunk (int length, const Sample* const* inputs, Sample* const* outputs, int start) noexcept;
    template <int Channels, typename Sample>
    void processChunkFor (int length, const Sample* const* inputs, Sample* const* outputs, int start) noexcept;
    template <typename Sample>
    void prepareSample (int s, const Sample* const* inputs, int start) noexcept;
    void interpolate (const double* taps, double* phases) const noexcept;
    void interpolateStereoBaseRate (std::size_t n) noexcept;
    struct StereoLoop;
    [[gnu::always_inline]] inline double runStereoPhase (int s, int p, StereoLoop& loop) noexcept;
    template <int Channels>
    [[gnu::always_inline]] inline double runPhase (int s, int p, ChannelArray& voltage) noexcept;
    void decimateSample (int s, double* decimated) const noexcept;
    template <typename Sample>
    void finishSample (int s, const double* decimated, double gainReduction, Sample* const* outputs, int start) noexcept;
    void loadDecimationHistory() noexcept;
    void storeDecimationHistory (int length) noexcept;

    template <typename Sample>
    void process (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept;
    template <typename Sample>
    void processBypassed (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept;

    void resetControls() noexcept;
    void setDefaultControlTargets() noexcept;
    void resetRunningState() noexcept;
    void updateGainTargets() noexcept;
    void updateTimeCoefficients() noexcept;
    void setFilterTarget (std::size_t firstSlot, const CoefficientSet& c) noexcept;
    double saturate (double x, double& level, double& state, double rate) const noexcept;
    Vec2 saturatePair (Vec2 x, ChannelArray& level, ChannelArray& state, double rate) const noexcept;
    void updateMeter (double input, double gainReduction, double output) noexcept;

    // Smoothed controls
    std::size_t numSmoothedValues = 0;
    double smoothingCoefficient = 0.0;
    std::array<double, numSlots> smoothedValues {};
    std::array<double, numSlots> targetValues {};
    bool snapOnNextBlock = false;

    // Raw control copies
    std::atomic<bool> powerOn { true };
    int compressionMode = 0;
    float inputValue = 0.5f;
    float makeUpValue = 0.5f;
    float listenValue = 0.0f;
    float mixValue = 1.0f;
    float attackValue = 0.5f;
    float releaseValue = 0.5f;

    // Oversampling
    int oversamplingFactor = 1;
    int processedChannels = 0;
    double oversampledRate = 0.0;
    double maxFilterFrequency = 0.0;
    double upsamplingCoefficients[DSP::maxOversamplingFactor][DSP::interpolationTaps] {};
    double downsamplingCoefficients[DSP::maxDecimationTaps] {};
    std::unique_ptr<DSP::CircularBuffer> upsamplingHistory;
    std::unique_ptr<DSP::CircularBuffer> downsamplingHistory;
    std::unique_ptr<DSP::CircularBuffer> dryDelay;
    Vec2 interpolationLanes[DSP::interpolationTaps][2] {};
    Vec2 baseRateInterpolationLanes[DSP::interpolationTaps] {};
    // Stereo without oversampling keeps its interpolation history here, both channels side by side.
    Vec2 stereoHistory[2 * DSP::interpolationTaps] {};
    int stereoHistoryPosition = 0;
    Vec2 decimationLanes[DSP::maxDecimationTaps] {};
    bool exactMean = true;
    double inverseChannels = 1.0;
    const TubeTableSteps* tubeSteps = nullptr;
    Chunk chunk;

    // Saturation stages and tube model
    double inverseSampleRate = 0.0;
    double stageInputScale = 0.10180672917988891;
    double stageOutputScale = 0.022984728208538183;
    double inputSaturationRate = 17.4028596888699;
    double outputSaturationRate = 0.19607843137254904;
    double saturationDecay = 0.0;
    ChannelArray inputSaturationLevel {};
    ChannelArray outputSaturationLevel {};
    CoefficientSet stageHighPass;
    ChannelArray inputStageState {};
    ChannelArray outputStageState {};
    CoefficientSet interstageHighPass;
    std::array<ChannelArray, 2> interstageState {};
    CoefficientSet detectorHighPass;
    std::array<ChannelArray, 2> detectorState {};
    double attackCoefficient = 1.0;
    double releaseCoefficient = 1.0;
    ChannelArray controlVoltage {};
    std::array<std::array<std::array<double, 2>, maxChannels>, 2> scHighPassState {};
    std::array<std::array<std::array<double, 2>, maxChannels>, 2> scLowPassState {};

    // VU needle
    CoefficientSet vuFilter;
    std::array<double, 2> vuInputHistory {};
    std::array<double, 2> vuOutputHistory {};
    double vuRunningValue = 0.0;
    std::atomic<double> meterValue { 0.0 };
    int vuMode = 1;
};

} // namespace Quill
