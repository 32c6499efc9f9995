#include "Dsp.h"

#include "../shared/dsp/SampleRate.h"
#include "TubeTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Quill
{

namespace
{
constexpr double rootHalf = 0.7071067811865476;
constexpr double meterScaleNumerator = 5.623413251903491;   // +15 dB
constexpr double idleDetectorState = 4.612458917467217;
constexpr double sideChainTwoQ = 1.4142135623730951;
constexpr double vuTwoQ = 0.9;
constexpr double minimumBias = -0.12;

double decibelsToGain (double decibels) noexcept
{
    return std::pow (10.0, decibels / 20.0);
}

double sideChainHighFrequency (float value) noexcept
{
    return std::exp (6.396929655216146 * (double) value + 2.995732273553991);
}

double sideChainLowFrequency (float value) noexcept
{
    return std::exp (5.298317366548035 * (double) value + 4.605170185988092);
}

} // namespace

// Each table row's step to the next, computed once for all instances.
struct TubeTableSteps
{
    std::array<double, tubeTableSize> bc8 {};
    std::array<double, tubeTableSize> cg7 {};

    TubeTableSteps()
    {
        fill (bc8, FERROVOX6BC8PLATETABLE);
        fill (cg7, FERROVOX6CG7PLATETABLE);
    }

    static void fill (std::array<double, tubeTableSize>& steps, const double* table)
    {
        const double* values = table + 1;
        for (int i = 0; i < tubeTableSize; ++i)
            steps[(std::size_t) i] = values[std::min (i, tubeTableSize - 2) + 1] - values[i];
    }
};

namespace
{
const TubeTableSteps& tubeTableSteps()
{
    static const TubeTableSteps steps;
    return steps;
}

double tubeGain (double bias) noexcept
{
    return 1.0 / (2.80884431833735 * (bias * bias) + 0.667954884619862 * bias + 1.058690783361487);
}

const double idleGain = tubeGain (minimumBias);

// Two channels side by side: element-wise arithmetic, each lane exactly as the scalar code.
using Pair = double __attribute__ ((vector_size (16)));

inline Pair splat (double x) noexcept
{
    return Pair { x, x };
}

// Lane by lane std::min (a, b) and std::max (a, b), with their exact choice for NaN and ties:
// the SSE2 instructions return their second operand in both cases, as these selections do.
inline Pair minOf (Pair a, Pair b) noexcept
{
#if defined(__SSE2__)
    return (Pair) _mm_min_pd ((__m128d) b, (__m128d) a);
#else
    return b < a ? b : a;
#endif
}

inline Pair maxOf (Pair a, Pair b) noexcept
{
#if defined(__SSE2__)
    return (Pair) _mm_max_pd ((__m128d) b, (__m128d) a);
#else
    return a < b ? b : a;
#endif
}

inline Pair pairTubeGain (Pair bias) noexcept
{
    return splat (1.0) / (splat (2.80884431833735) * (bias * bias) + splat (0.667954884619862) * bias + splat (1.058690783361487));
}

inline Pair pairRectify (Pair d) noexcept
{
    const Pair t = minOf (d, splat (4.0)) + splat (4.0);
    return t * t;
}

// The tube table lookup of two inputs, each lane exactly as the single lookup.
inline Pair pairLookup (const double* table, const double* steps, Pair x) noexcept
{
    constexpr double last = tubeTableSize - 1;
    const double* const values = table + 1;
    const Pair unit = x * splat (table[0]) + splat (0.5);
    // (unit > 0 ? unit : 0), and (unit > 1 ? last : clamped * last): above 1 the product is at
    // least `last`, at or below 1 at most, so the smaller of the two is the same choice.
    const Pair clamped = maxOf (splat (0.0), unit);
    const Pair position = minOf (clamped * splat (last), splat (last));
    const int i0 = (int) position[0];
    const int i1 = (int) position[1];
    const Pair fraction = position - Pair { (double) i0, (double) i1 };
    return Pair { values[i0], values[i1] } + Pair { steps[i0], steps[i1] } * fraction;
}

// One NaN or infinity in the feedback loop would stay in the control voltage and every filter
// until the next preparation; such a sample is taken as silence before it reaches any state.
inline double finiteOrZero (double x) noexcept
{
    return std::isfinite (x) ? x : 0.0;
}

// Switch values arrive as choice indexes; anything unexpected (negative, NaN, huge) must still
// give a valid index.
int choiceIndex (float value, int maxIndex) noexcept
{
    if (! (value > 0.0f))
        return 0;
    if (value >= (float) maxIndex)
        return maxIndex;
    return (int) value;
}
} // namespace

FerrovoxDsp::FerrovoxDsp (BaseProcessor* owner)
    : BaseDsp (owner),
      upsamplingHistory (std::make_unique<DSP::CircularBuffer>()),
      downsamplingHistory (std::make_unique<DSP::CircularBuffer>()),
      dryDelay (std::make_unique<DSP::CircularBuffer>()),
      tubeSteps (&tubeTableSteps())
{
    latencySamples = latency;
    setDefaultControlTargets();
}

void FerrovoxDsp::prepareToPlay (double newSampleRate, int newBlockSize, int newNumInputChannels, int newNumOutputChannels)
{
    if (! (newSampleRate > 0.0) || ! std::isfinite (newSampleRate))
    {
        // Not a rate anything can run at: stay unprepared, so processing stays silent.
        sampleRate = 0.0;
        processedChannels = 0;
        return;
    }

    const bool unchanged = sampleRatesMatch (newSampleRate, sampleRate)
                        && newBlockSize == blockSize
                        && newNumInputChannels == numInputChannels
                        && newNumOutputChannels == numOutputChannels;

    if (! unchanged)
    {
        sampleRate = newSampleRate;
        blockSize = newBlockSize;
        numInputChannels = newNumInputChannels;
        numOutputChannels = newNumOutputChannels;
        processedChannels = std::clamp (std::min (numInputChannels, numOutputChannels), 0, maxChannels);

        smoothingCoefficient = 1.0 - std::exp (-1.0 / (0.05 * sampleRate));
        numSmoothedValues = numSlots;

        oversamplingFactor = DSP::oversamplingFactorFor (sampleRate);
        DSP::designOversamplingFilters (oversamplingFactor, upsamplingCoefficients, downsamplingCoefficients);
        for (int j = 0; j < DSP::interpolationTaps; ++j)
        {
            interpolationLanes[j][0] = Vec2 { upsamplingCoefficients[0][j], upsamplingCoefficients[1][j] };
            interpolationLanes[j][1] = Vec2 { upsamplingCoefficients[2][j], upsamplingCoefficients[3][j] };
        }
        for (int j = 0; j < DSP::interpolationTaps; ++j)
            baseRateInterpolationLanes[j] = Vec2 { upsamplingCoefficients[0][j], upsamplingCoefficients[0][j] };
        for (int j = 0; j < DSP::maxDecimationTaps; ++j)
            decimationLanes[j] = Vec2 { downsamplingCoefficients[j], downsamplingCoefficients[j] };
        // The channel mean divides by the count; for 1, 2, 4 and 8 a multiplication is exact.
        exactMean = processedChannels == 1 || processedChannels == 2 || processedChannels == 4 || processedChannels == 8;
        inverseChannels = processedChannels > 0 ? 1.0 / processedChannels : 1.0;

        DSP::CircularBuffer::realloc (upsamplingHistory, processedChannels, DSP::interpolationTaps);
        DSP::CircularBuffer::realloc (downsamplingHistory, processedChannels, 32 * oversamplingFactor + 1);
        DSP::CircularBuffer::realloc (dryDelay, processedChannels, latency);

        oversampledRate = oversamplingFactor * sampleRate;
        maxFilterFrequency = 0.995 * 0.5 * oversampledRate;

        inverseSampleRate = 1.0 / sampleRate;
        saturationDecay = 1.0 - std::exp (-1.0 / (1.3 * sampleRate));
        // Designed for the oversampled rate but run once per base-rate sample, so the saturation
        // stages' corner actually sits at 3.4 / F Hz. That is the sound of the unit; keep it.
        stageHighPass = DSP::firstOrderHighPass (std::min (3.4, maxFilterFrequency), oversampledRate);
        interstageHighPass = DSP::firstOrderHighPass (std::min (0.7234315595086153, maxFilterFrequency), oversampledRate);
        detectorHighPass = DSP::firstOrderHighPass (std::min (32.88325270493706, maxFilterFrequency), oversampledRate);
        vuFilter = DSP::secondOrderLowPass (std::min (2.0, 0.995 * 0.5 * sampleRate), sampleRate, vuTwoQ);

        resetControls();
    }

    resetRunningState();
    snapOnNextBlock = true;
}

void FerrovoxDsp::resetControls() noexcept
{
    powerOn.store (true, std::memory_order_relaxed);
    compressionMode = 0;
    inputValue = 0.5f;
    makeUpValue = 0.5f;
    listenValue = 0.0f;
    mixValue = 1.0f;
    attackValue = 0.5f;
    releaseValue = 0.5f;
    setDefaultControlTargets();

    attackCoefficient = 1.0 - std::exp (-1.0 / (oversampledRate * 0.0316227766016838));
    releaseCoefficient = 1.0 - std::exp (-1.0 / (oversampledRate * 0.8221921916437788));
    setFilterTarget (scHighPass, DSP::secondOrderHighPass (std::min (19.999999999999996, maxFilterFrequency), oversampledRate, sideChainTwoQ));
    setFilterTarget (scLowPass, DSP::secondOrderLowPass (std::min (19999.99999999998, maxFilterFrequency), oversampledRate, sideChainTwoQ));
    vuMode = 1;
}

// The targets that match every parameter at its default, apart from the filter coefficients,
// which need a sample rate.
void FerrovoxDsp::setDefaultControlTargets() noexcept
{
    targetValues[power] = 1.0;
    targetValues[inputGain] = 1.0;
    targetValues[stereoLink] = 1.0;
    targetValues[thresholdGain] = 0.03162277660168379;
    targetValues[limitBias] = 0.0;
    targetValues[makeUpGain] = 1.0;
    targetValues[mix] = 1.0;
    targetValues[listen] = 0.0;
}

void FerrovoxDsp::resetRunningState() noexcept
{
    smoothedValues = targetValues;

    upsamplingHistory->clear();
    for (auto& v : stereoHistory)
        v = Vec2 { 0.0, 0.0 };
    stereoHistoryPosition = 0;
    downsamplingHistory->clear();
    dryDelay->clear();

    inputSaturationLevel.fill (0.0);
    outputSaturationLevel.fill (0.0);
    inputStageState.fill (0.0);
    outputStageState.fill (0.0);
    for (auto& half : interstageState)
        half.fill (0.0);
    controlVoltage.fill (0.0);
    for (auto& half : scHighPassState)
        for (auto& words : half)
            words.fill (0.0);
    for (auto& half : scLowPassState)
        for (auto& words : half)
            words.fill (0.0);
    for (auto& half : detectorState)
        half.fill (idleDetectorState);

    const double vuRest = vuMode == 1 ? rootHalf : 0.0;
    vuInputHistory.fill (vuRest);
    vuOutputHistory.fill (vuRest);
    vuRunningValue = vuRest;
    meterValue.store (vuRest, std::memory_order_relaxed);
}

void FerrovoxDsp::setFilterTarget (std::size_t firstSlot, const CoefficientSet& c) noexcept
{
    targetValues[firstSlot + 0] = c.b0;
    targetValues[firstSlot + 1] = c.b1;
    targetValues[firstSlot + 2] = c.a1;
    targetValues[firstSlot + 3] = c.b2;
    targetValues[firstSlot + 4] = c.a2;
}

void FerrovoxDsp::updateGainTargets() noexcept
{
    if (listenValue > 0.5f)
    {
        targetValues[inputGain] = 1.0;
        targetValues[makeUpGain] = 1.0;
        targetValues[mix] = 1.0;
        targetValues[listen] = 1.0;
        return;
    }

    targetValues[inputGain] = decibelsToGain (48.0 * (double) inputValue - 24.0);
    targetValues[makeUpGain] = decibelsToGain (48.0 * (double) makeUpValue - 24.0);
    targetValues[mix] = (double) mixValue;
    targetValues[listen] = 0.0;
}

void FerrovoxDsp::updateTimeCoefficients() noexcept
{
    const double attackTime = std::exp (2.3025850929940455 * (double) attackValue - 4.605170185988091);
    const double releaseTime = std::exp (2.302585092994046 * (double) releaseValue - 1.3862943611198906);
    attackCoefficient = 1.0 - std::exp (-1.0 / (oversampledRate * attackTime));
    releaseCoefficient = 1.0 - std::exp (-1.0 / (oversampledRate * (attackTime + releaseTime)));
}

void FerrovoxDsp::parameterChanged (int index, float value)
{
    // Coefficients depend on the prepared rate; before that, and for values no parameter can
    // hold, there is nothing sound to do.
    if (! isPrepared() || ! std::isfinite (value))
        return;

    switch (index)
    {
        case powerParameter:
            powerOn.store (value > 0.5f, std::memory_order_relaxed);
            targetValues[power] = value > 0.5f ? 1.0 : 0.0;
            break;
        case modeParameter:
            compressionMode = choiceIndex (value, 1);
            targetValues[limitBias] = compressionMode != 0 ? 0.25 : 0.0;
            break;
        case linkParameter:
            targetValues[stereoLink] = value > 0.5f ? 1.0 : 0.0;
            break;
        case inputParameter:
            inputValue = value;
            updateGainTargets();
            break;
        case makeUpParameter:
            makeUpValue = value;
            updateGainTargets();
            break;
        case thresholdParameter:
            targetValues[thresholdGain] = decibelsToGain (18.0 - 48.0 * (double) value);
            break;
        case attackParameter:
            attackValue = value;
            updateTimeCoefficients();
            break;
        case releaseParameter:
            releaseValue = value;
            updateTimeCoefficients();
            break;
        case mixParameter:
            mixValue = value;
            updateGainTargets();
            break;
        case scHighParameter:
            setFilterTarget (scHighPass, DSP::secondOrderHighPass (std::min (sideChainHighFrequency (value), maxFilterFrequency),
                                                                   oversampledRate, sideChainTwoQ));
            break;
        case scLowParameter:
            setFilterTarget (scLowPass, DSP::secondOrderLowPass (std::min (sideChainLowFrequency (value), maxFilterFrequency),
                                                                 oversampledRate, sideChainTwoQ));
            break;
        case scListenParameter:
            listenValue = value;
            updateGainTargets();
            break;
        case vuModeParameter:
            vuMode = choiceIndex (value, 2);
            break;
        default:
            break;
    }
}

double FerrovoxDsp::saturate (double x, double& level, double& state, double rate) const noexcept
{
    const double s2 = level * level;
    const double u = (1.0 - s2 * s2) * x;
    const double y = stageHighPass.b0 * u + state;
    state = stageHighPass.b1 * u - stageHighPass.a1 * y;
    double s = level + y * inverseSampleRate * rate - saturationDecay * level;
    s = std::max (-1.0, s);
    if (s > 1.0)
        s = 1.0;
    level = s;
    return y;
}

// Both channels' saturation stage at once, each lane exactly as saturate() does it.
FerrovoxDsp::Vec2 FerrovoxDsp::saturatePair (Vec2 x, ChannelArray& level, ChannelArray& state, double rate) const noexcept
{
    Vec2 l, st;
    std::memcpy (&l, level.data(), sizeof (l));
    std::memcpy (&st, state.data(), sizeof (st));
    const Vec2 s2 = l * l;
    const Vec2 u = (splat (1.0) - s2 * s2) * x;
    const Vec2 y = splat (stageHighPass.b0) * u + st;
    st = splat (stageHighPass.b1) * u - splat (stageHighPass.a1) * y;
    Vec2 next = l + y * splat (inverseSampleRate) * splat (rate) - splat (saturationDecay) * l;
    next = maxOf (splat (-1.0), next);
    next = minOf (next, splat (1.0));
    std::memcpy (level.data(), &next, sizeof (next));
    std::memcpy (state.data(), &st, sizeof (st));
    return y;
}

void FerrovoxDsp::updateMeter (double input, double gainReduction, double output) noexcept
{
    const double readings[3] = { input, gainReduction, output };
    const double x = std::abs (readings[vuMode]);
    const CoefficientSet& f = vuFilter;
    const double y = f.b0 * x + f.b1 * vuInputHistory[0] + f.b2 * vuInputHistory[1]
                   - f.a1 * vuOutputHistory[0] - f.a2 * vuOutputHistory[1];

    vuOutputHistory[1] = vuOutputHistory[0];
    double clamped = std::max (0.0, y);
    if (clamped > 1.0)
        clamped = 1.0;
    vuOutputHistory[0] = clamped;
    vuInputHistory[1] = vuInputHistory[0];
    vuInputHistory[0] = x;
    vuRunningValue = y;
}

// The feedback loop's state of both channels, one lane each, kept in registers over a chunk.
struct FerrovoxDsp::StereoLoop
{
    Pair voltage;
    Pair interstage[2];
    Pair detector[2];
    Pair high[2][2];
    Pair low[2][2];

    void load (const FerrovoxDsp& d) noexcept
    {
        voltage = Pair { d.controlVoltage[0], d.controlVoltage[1] };
        for (std::size_t k = 0; k < 2; ++k)
        {
            interstage[k] = Pair { d.interstageState[k][0], d.interstageState[k][1] };
            detector[k] = Pair { d.detectorState[k][0], d.detectorState[k][1] };
            for (std::size_t w = 0; w < 2; ++w)
            {
                high[k][w] = Pair { d.scHighPassState[k][0][w], d.scHighPassState[k][1][w] };
                low[k][w] = Pair { d.scLowPassState[k][0][w], d.scLowPassState[k][1][w] };
            }
        }
    }

    void store (FerrovoxDsp& d) const noexcept
    {
        for (std::size_t c = 0; c < 2; ++c)
        {
            d.controlVoltage[c] = voltage[c];
            for (std::size_t k = 0; k < 2; ++k)
            {
                d.interstageState[k][c] = interstage[k][c];
                d.detectorState[k][c] = detector[k][c];
                for (std::size_t w = 0; w < 2; ++w)
                {
                    d.scHighPassState[k][c][w] = high[k][w][c];
                    d.scLowPassState[k][c][w] = low[k][w][c];
                }
            }
        }
    }
};

// The block is processed in chunks of samples. Every value is computed by the same operations in
// the same order as a plain sample-by-sample loop would; only independent work is reordered. The
// model's one serial chain is the feedback loop of the tube stages and the side-chain, phase by
// phase; the input stage and interpolation of the next sample and the decimation of this one do
// not depend on it, so they are issued between its phases, where the processor can run them
// while the loop waits on its own results.
template <typename Sample>
void FerrovoxDsp::process (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept
{
    if (numSamples <= 0 || ! isPrepared())
        return;

    if (snapOnNextBlock)
    {
        // The first values after a preparation land at once: a glide from the defaults would
        // play the start of every render with the wrong settings.
        smoothedValues = targetValues;
        snapOnNextBlock = false;
    }

    const int channels = processedChannels;
    if (channels == 0)
    {
        for (int n = 0; n < numSamples; ++n)
        {
            glide();
            updateMeter (0.0, rootHalf, 0.0);
        }
        meterValue.store (vuRunningValue, std::memory_order_relaxed);
        return;
    }

    for (int start = 0; start < numSamples; start += chunkSize)
        processChunk (std::min (chunkSize, numSamples - start), inputs, outputs, start);

    meterValue.store (vuRunningValue, std::memory_order_relaxed);

    // Outputs beyond the processed channels (mono in, stereo out) carry the processed signal
    // rather than whatever the host's buffer held.
    for (int ch = channels; ch < numOutputChannels; ++ch)
        std::memcpy (outputs[ch], outputs[0], sizeof (Sample) * (std::size_t) numSamples);
}

template <typename Sample>
void FerrovoxDsp::processChunk (int length, const Sample* const* inputs, Sample* const* outputs, int start) noexcept
{
    // Stereo and mono get loops of a known width, so the loop's state stays in registers.
    switch (processedChannels)
    {
        case 1: processChunkFor<1> (length, inputs, outputs, start); break;
        case 2: processChunkFor<2> (length, inputs, outputs, start); break;
        default: processChunkFor<0> (length, inputs, outputs, start); break;
    }
}

template <int Channels, typename Sample>
void FerrovoxDsp::processChunkFor (int length, const Sample* const* inputs, Sample* const* outputs, int start) noexcept
{
    const int factor = oversamplingFactor;
    ChannelArray voltage = controlVoltage;
    StereoLoop stereo;
    if constexpr (Channels == 2)
        stereo.load (*this);
    loadDecimationHistory();
    prepareSample (0, inputs, start);

    for (int s = 0; s < length; ++s)
    {
        double decimated[maxChannels];
        double gainReduction = rootHalf;
        for (int p = 0; p < factor; ++p)
        {
            const double gMin = Channels == 2 ? runStereoPhase (s, p, stereo) : runPhase<Channels> (s, p, voltage);
            gainReduction = std::min (gainReduction, rootHalf * gMin);
            // Sample s's decimation reads the stage output up to the previous sample's last phase.
            if (p == 0)
                decimateSample (s, decimated);
            if (p == factor - 1 && s + 1 < length)
                prepareSample (s + 1, inputs, start);
        }
        finishSample (s, decimated, gainReduction, outputs, start);
    }

    if constexpr (Channels == 2)
        stereo.store (*this);
    else
        controlVoltage = voltage;
    smoothedValues = chunk.controls[(std::size_t) (length - 1)];
    storeDecimationHistory (length);
}

void FerrovoxDsp::glide() noexcept
{
    for (std::size_t i = 0; i < numSmoothedValues; ++i)
        smoothedValues[i] = smoothedValues[i] + (targetValues[i] - smoothedValues[i]) * smoothingCoefficient;
}

template <typename Sample>
void FerrovoxDsp::prepareSample (int s, const Sample* const* inputs, int start) noexcept
{
    const int channels = processedChannels;
    const double scale = meterScaleNumerator / channels;
    const auto n = (std::size_t) s;

    // The glide continues from the previous sample's frame; the smoothed values catch up at the
    // end of the chunk.
    const auto& previous = s == 0 ? smoothedValues : chunk.controls[n - 1];
    auto& frame = chunk.controls[n];
    for (std::size_t i = 0; i < numSlots; ++i)
        frame[i] = previous[i] + (targetValues[i] - previous[i]) * smoothingCoefficient;

    double inSum = 0.0;
    if (channels == 2)
    {
        const Vec2 x = { finiteOrZero ((double) inputs[0][start + s]), finiteOrZero ((double) inputs[1][start + s]) };
        const Vec2 dry = { dryDelay->delay (0, x[0]), dryDelay->delay (1, x[1]) };
        chunk.dry[n][0] = dry[0];
        chunk.dry[n][1] = dry[1];
        const Vec2 shares = dry * splat (scale);
        inSum += shares[0];
        inSum += shares[1];
        const Vec2 y = saturatePair (x, inputSaturationLevel, inputStageState, inputSaturationRate) * splat (stageInputScale);
        if (oversamplingFactor == 1)
        {
            // Twice, so that every tap window reads straight through.
            stereoHistory[(std::size_t) stereoHistoryPosition] = y;
            stereoHistory[(std::size_t) (stereoHistoryPosition + DSP::interpolationTaps)] = y;
        }
        else
        {
            upsamplingHistory->write (0, y[0]);
            upsamplingHistory->write (1, y[1]);
        }
    }
    else for (int ch = 0; ch < channels; ++ch)
    {
        const auto c = (std::size_t) ch;
        const double x = finiteOrZero ((double) inputs[ch][start + s]);
        const double dry = dryDelay->delay (ch, x);
        chunk.dry[n][c] = dry;
        inSum += dry * scale;

        const double y = saturate (x, inputSaturationLevel[c], inputStageState[c], inputSaturationRate);
        upsamplingHistory->write (ch, y * stageInputScale);
    }
    chunk.inputReading[n] = inSum;

    if (channels == 2 && oversamplingFactor == 1)
    {
        interpolateStereoBaseRate (n);
        if (++stereoHistoryPosition == DSP::interpolationTaps)
            stereoHistoryPosition = 0;
        return;
    }

    for (int ch = 0; ch < channels; ++ch)
    {
        interpolate (upsamplingHistory->newest (ch), chunk.up[n][(std::size_t) ch].data());
        upsamplingHistory->advance (ch);
    }
}

// Without oversampling only the first phase is needed: the two channels share one pair of sums,
// over a history that keeps each sample's two channels side by side.
void FerrovoxDsp::interpolateStereoBaseRate (std::size_t n) noexcept
{
    const Vec2* newest = stereoHistory + stereoHistoryPosition + DSP::interpolationTaps;
    Vec2 sum = { 0.0, 0.0 };
    for (int j = 0; j < DSP::interpolationTaps; ++j)
        sum += baseRateInterpolationLanes[j] * newest[-j];
    chunk.up[n][0][0] = sum[0];
    chunk.up[n][1][0] = sum[1];
}

// All phases of one interpolated sample at once: each phase keeps its own sum, accumulated tap
// by tap in the same order as a single sum would be.
void FerrovoxDsp::interpolate (const double* taps, double* phases) const noexcept
{
    Vec2 low = { 0.0, 0.0 };
    if (oversamplingFactor <= 2)
    {
        for (int j = 0; j < DSP::interpolationTaps; ++j)
        {
            const double x = taps[-j];
            low += interpolationLanes[j][0] * Vec2 { x, x };
        }
        phases[0] = low[0];
        phases[1] = low[1];
        return;
    }

    Vec2 high = { 0.0, 0.0 };
    for (int j = 0; j < DSP::interpolationTaps; ++j)
    {
        const double x = taps[-j];
        const Vec2 xx = { x, x };
        low += interpolationLanes[j][0] * xx;
        high += interpolationLanes[j][1] * xx;
    }
    phases[0] = low[0];
    phases[1] = low[1];
    phases[2] = high[0];
    phases[3] = high[1];
}

// The decimator's window over the chunk starts with the history, oldest value first.
void FerrovoxDsp::loadDecimationHistory() noexcept
{
    const int history = 32 * oversamplingFactor + 1;
    for (int ch = 0; ch < processedChannels; ++ch)
    {
        const auto c = (std::size_t) ch;
        const double* taps = downsamplingHistory->newest (ch);
        chunk.oversampled[0][c] = taps[0];
        for (int i = 1; i < history; ++i)
            chunk.oversampled[(std::size_t) i][c] = taps[-(history - i)];
    }
}

// The chunk's values go into the decimation history, which outlives the block.
void FerrovoxDsp::storeDecimationHistory (int length) noexcept
{
    const int history = 32 * oversamplingFactor + 1;
    const int count = length * oversamplingFactor;
    for (int ch = 0; ch < processedChannels; ++ch)
    {
        const auto c = (std::size_t) ch;
        for (int i = 0; i < count; ++i)
        {
            downsamplingHistory->write (ch, chunk.oversampled[(std::size_t) (history + i)][c]);
            downsamplingHistory->advance (ch);
        }
    }
}

// One phase of the feedback loop for every channel; returns the smallest tube gain of the phase.
template <int Channels>
double FerrovoxDsp::runPhase (int s, int p, ChannelArray& controlVoltage) noexcept
{
    const int channels = Channels > 0 ? Channels : processedChannels;
    const auto& frame = chunk.controls[(std::size_t) s];
    const double sInputGain = frame[inputGain];
    const double sLink = frame[stereoLink];
    const double sThreshold = frame[thresholdGain];
    const double sLimitBias = frame[limitBias];
    const double sListen = frame[listen];
    const double* hp = &frame[scHighPass];
    const double* lp = &frame[scLowPass];
    const auto& up = chunk.up[(std::size_t) s];
    const double* const bc8 = FERROVOX6BC8PLATETABLE;
    const double* const cg7 = FERROVOX6CG7PLATETABLE;
    const double* const bc8Steps = tubeSteps->bc8.data();
    const double* const cg7Steps = tubeSteps->cg7.data();
    auto& stageOutput = chunk.oversampled[(std::size_t) (32 * oversamplingFactor + 1 + s * oversamplingFactor + p)];

    double stageOut[2][maxChannels];
    double gMin = 1.0;
    double mean1 = 0.0;
    double mean2 = 0.0;

    for (int ch = 0; ch < channels; ++ch)
    {
        const auto c = (std::size_t) ch;
        const double drive = up[c][(std::size_t) p] * sInputGain;
        const double bias = std::min (controlVoltage[c] * (1.0 - sListen), minimumBias);
        // Below the conduction point the bias rests at its limit: the gain is known.
        const double g = bias == minimumBias ? idleGain : tubeGain (bias);
        gMin = std::min (gMin, g);

        const double p1 = lookupTubeTable (bc8, bc8Steps, 0.98 * g * drive);
        const double p2 = lookupTubeTable (bc8, bc8Steps, -g * drive);

        const double h1 = interstageHighPass.b0 * p1 + interstageState[0][c];
        interstageState[0][c] = interstageHighPass.b1 * p1 - interstageHighPass.a1 * h1;
        const double h2 = interstageHighPass.b0 * p2 + interstageState[1][c];
        interstageState[1][c] = interstageHighPass.b1 * p2 - interstageHighPass.a1 * h2;

        const double o1 = lookupTubeTable (cg7, cg7Steps, h1);
        const double o2 = lookupTubeTable (cg7, cg7Steps, h2);
        stageOut[0][ch] = o1;
        stageOut[1][ch] = o2;
        stageOutput[c] = o2 - o1;
        mean1 += exactMean ? o1 * inverseChannels : o1 / channels;
        mean2 += exactMean ? o2 * inverseChannels : o2 / channels;
    }

    const double means[2] = { mean1, mean2 };

    for (int ch = 0; ch < channels; ++ch)
    {
        const auto c = (std::size_t) ch;
        double q[2];
        for (std::size_t k = 0; k < 2; ++k)
        {
            const double o = stageOut[k][ch];
            const double linked = o + (means[k] - o) * sLink;

            auto& hs = scHighPassState[k][c];
            const double f = hp[0] * linked + hs[0];
            hs[0] = hp[1] * linked - hp[2] * f + hs[1];
            hs[1] = hp[3] * linked - hp[4] * f;

            auto& ls = scLowPassState[k][c];
            const double l = lp[0] * f + ls[0];
            ls[0] = lp[1] * f - lp[2] * l + ls[1];
            ls[1] = lp[3] * f - lp[4] * l;
            q[k] = l;
        }

        double& out = stageOutput[c];
        out = out + ((q[1] - q[0]) - out) * sListen;

        double bias = ((152.0 - q[0]) / 15000.0 + (152.0 - q[1]) / 15000.0) * 220.0 + 0.15649346250254048;
        // In Comp mode the limit term is an exact zero; skipping it keeps a division off the
        // feedback loop.
        if (sLimitBias != 0.0)
            bias = bias + (210.0 - bias) * sLimitBias * 25000.0 / 295000.0;

        double d[2];
        for (std::size_t k = 0; k < 2; ++k)
        {
            const double v = q[k] * sThreshold - bias;
            const double w = detectorHighPass.b0 * v + detectorState[k][c];
            detectorState[k][c] = detectorHighPass.b1 * v - detectorHighPass.a1 * w;
            d[k] = std::max (controlVoltage[c] - bias - w, -4.0);
        }

        const double r1 = -4.0 * rectify (d[0]);
        const double r2 = 4.0 * rectify (d[1]);
        controlVoltage[c] = controlVoltage[c] + attackCoefficient * (r1 - r2) - releaseCoefficient * controlVoltage[c];
    }

    return gMin;
}

// The same phase as runPhase, both channels in step: every lane does exactly the scalar
// operations of its channel.
double FerrovoxDsp::runStereoPhase (int s, int p, StereoLoop& loop) noexcept
{
    const auto& frame = chunk.controls[(std::size_t) s];
    const double* hp = &frame[scHighPass];
    const double* lp = &frame[scLowPass];
    const auto& up = chunk.up[(std::size_t) s];
    const double* const bc8Steps = tubeSteps->bc8.data();
    const double* const cg7Steps = tubeSteps->cg7.data();

    const Pair drive = Pair { up[0][(std::size_t) p], up[1][(std::size_t) p] } * splat (frame[inputGain]);
    const Pair bias = minOf (loop.voltage * splat (1.0 - frame[listen]), splat (minimumBias));
    // Below the conduction point the bias rests at its limit, where the gain is known.
    const Pair g = bias[0] == minimumBias && bias[1] == minimumBias ? splat (idleGain) : pairTubeGain (bias);
    double gMin = std::min (1.0, g[0]);
    gMin = std::min (gMin, g[1]);

    const Pair p1 = pairLookup (FERROVOX6BC8PLATETABLE, bc8Steps, splat (0.98) * g * drive);
    const Pair p2 = pairLookup (FERROVOX6BC8PLATETABLE, bc8Steps, -g * drive);

    const Pair ib0 = splat (interstageHighPass.b0), ib1 = splat (interstageHighPass.b1), ia1 = splat (interstageHighPass.a1);
    const Pair h1 = ib0 * p1 + loop.interstage[0];
    loop.interstage[0] = ib1 * p1 - ia1 * h1;
    const Pair h2 = ib0 * p2 + loop.interstage[1];
    loop.interstage[1] = ib1 * p2 - ia1 * h2;

    const Pair o[2] = { pairLookup (FERROVOX6CG7PLATETABLE, cg7Steps, h1),
                        pairLookup (FERROVOX6CG7PLATETABLE, cg7Steps, h2) };
    Pair out = o[1] - o[0];

    Pair q[2];
    for (std::size_t k = 0; k < 2; ++k)
    {
        const Pair shares = o[k] * splat (inverseChannels);
        double mean = 0.0;
        mean += shares[0];
        mean += shares[1];
        const Pair linked = o[k] + (splat (mean) - o[k]) * splat (frame[stereoLink]);

        Pair* hs = loop.high[k];
        const Pair f = splat (hp[0]) * linked + hs[0];
        hs[0] = splat (hp[1]) * linked - splat (hp[2]) * f + hs[1];
        hs[1] = splat (hp[3]) * linked - splat (hp[4]) * f;

        Pair* ls = loop.low[k];
        const Pair l = splat (lp[0]) * f + ls[0];
        ls[0] = splat (lp[1]) * f - splat (lp[2]) * l + ls[1];
        ls[1] = splat (lp[3]) * f - splat (lp[4]) * l;
        q[k] = l;
    }

    out = out + ((q[1] - q[0]) - out) * splat (frame[listen]);
    const auto slot = (std::size_t) (32 * oversamplingFactor + 1 + s * oversamplingFactor + p);
    std::memcpy (chunk.oversampled[slot].data(), &out, sizeof (out));

    Pair sideBias = ((splat (152.0) - q[0]) / splat (15000.0) + (splat (152.0) - q[1]) / splat (15000.0)) * splat (220.0)
                  + splat (0.15649346250254048);
    // In Comp mode the limit term is an exact zero; skipping it keeps a division off the loop.
    if (frame[limitBias] != 0.0)
        sideBias = sideBias + (splat (210.0) - sideBias) * splat (frame[limitBias]) * splat (25000.0) / splat (295000.0);

    const Pair db0 = splat (detectorHighPass.b0), db1 = splat (detectorHighPass.b1), da1 = splat (detectorHighPass.a1);
    Pair d[2];
    for (std::size_t k = 0; k < 2; ++k)
    {
        const Pair v = q[k] * splat (frame[thresholdGain]) - sideBias;
        const Pair w = db0 * v + loop.detector[k];
        loop.detector[k] = db1 * v - da1 * w;
        d[k] = maxOf (loop.voltage - sideBias - w, splat (-4.0));
    }

    const Pair r1 = splat (-4.0) * pairRectify (d[0]);
    const Pair r2 = splat (4.0) * pairRectify (d[1]);
    loop.voltage = loop.voltage + splat (attackCoefficient) * (r1 - r2) - splat (releaseCoefficient) * loop.voltage;
    return gMin;
}

// Sample s of the decimator: the same ordered sum over the taps as a single filter would form.
// Tap 0 reads the value written `taps` writes before the sample's first phase, tap c the value
// written c writes before it.
void FerrovoxDsp::decimateSample (int s, double* decimated) const noexcept
{
    const int taps = 32 * oversamplingFactor + 1;
    const int t = taps + s * oversamplingFactor;
    const double* const d = downsamplingCoefficients;
    const auto& ov = chunk.oversampled;

    if (processedChannels == 2)
    {
        // Both channels side by side, each lane its own sum.
        const auto load = [&ov] (int i) {
            Vec2 v;
            std::memcpy (&v, ov[(std::size_t) i].data(), sizeof (v));
            return v;
        };
        Vec2 sum = { 0.0, 0.0 };
        sum += decimationLanes[0] * load (t - taps);
        for (int c = 1; c < taps; ++c)
            sum += decimationLanes[c] * load (t - c);
        decimated[0] = sum[0];
        decimated[1] = sum[1];
        return;
    }

    for (int ch = 0; ch < processedChannels; ++ch)
    {
        const auto c = (std::size_t) ch;
        double sum = 0.0;
        sum += d[0] * ov[(std::size_t) (t - taps)][c];
        for (int k = 1; k < taps; ++k)
            sum += d[k] * ov[(std::size_t) (t - k)][c];
        decimated[ch] = sum;
    }
}

template <typename Sample>
void FerrovoxDsp::finishSample (int s, const double* decimated, double gainReduction, Sample* const* outputs, int start) noexcept
{
    const int channels = processedChannels;
    const double scale = meterScaleNumerator / channels;
    const auto n = (std::size_t) s;
    const auto& frame = chunk.controls[n];

    double outSum = 0.0;
    if (channels == 2)
    {
        const Vec2 dry = { chunk.dry[n][0], chunk.dry[n][1] };
        const Vec2 y = saturatePair (Vec2 { decimated[0], decimated[1] }, outputSaturationLevel, outputStageState, outputSaturationRate);
        const Vec2 wet = y * splat (stageOutputScale) * splat (frame[makeUpGain]);
        const Vec2 mixed = dry + (wet - dry) * splat (frame[mix]);
        const Vec2 shares = mixed * splat (scale);
        outSum += shares[0];
        outSum += shares[1];
        const Vec2 result = dry + (mixed - dry) * splat (frame[power]);
        outputs[0][start + s] = (Sample) result[0];
        outputs[1][start + s] = (Sample) result[1];
        updateMeter (chunk.inputReading[n], gainReduction, outSum);
        return;
    }

    for (int ch = 0; ch < channels; ++ch)
    {
        const auto c = (std::size_t) ch;
        const double dry = chunk.dry[n][c];
        const double y = saturate (decimated[ch], outputSaturationLevel[c], outputStageState[c], outputSaturationRate);
        const double wet = y * stageOutputScale * frame[makeUpGain];
        const double mixed = dry + (wet - dry) * frame[mix];
        outSum += mixed * scale;
        const double result = dry + (mixed - dry) * frame[power];
        outputs[ch][start + s] = (Sample) result;
    }
    updateMeter (chunk.inputReading[n], gainReduction, outSum);
}

template <typename Sample>
void FerrovoxDsp::processBypassed (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept
{
    const int channels = processedChannels;
    if (numOutputChannels <= 0 || numSamples <= 0 || ! isPrepared() || channels == 0)
        return;

    for (int n = 0; n < numSamples; ++n)
        for (int ch = 0; ch < channels; ++ch)
            outputs[ch][n] = (Sample) dryDelay->delay (ch, finiteOrZero ((double) inputs[ch][n]));

    // Extra outputs have no delay line of their own; they repeat the first channel.
    for (int ch = channels; ch < numOutputChannels; ++ch)
        std::memcpy (outputs[ch], outputs[0], sizeof (Sample) * (std::size_t) numSamples);
}

void FerrovoxDsp::processFloat (int numSamples, const float* const* inputs, float* const* outputs) noexcept
{
    process (numSamples, inputs, outputs);
}

void FerrovoxDsp::processDouble (int numSamples, const double* const* inputs, double* const* outputs) noexcept
{
    process (numSamples, inputs, outputs);
}

void FerrovoxDsp::processBypassedFloat (int numSamples, const float* const* inputs, float* const* outputs) noexcept
{
    processBypassed (numSamples, inputs, outputs);
}

void FerrovoxDsp::processBypassedDouble (int numSamples, const double* const* inputs, double* const* outputs) noexcept
{
    processBypassed (numSamples, inputs, outputs);
}

double FerrovoxDsp::getMeterValue (int) const noexcept
{
    if (! powerOn.load (std::memory_order_relaxed))
        return 0.0;

    double v = std::max (0.0, meterValue.load (std::memory_order_relaxed));
    if (v > 1.0)
        v = 1.0;
    return (double) (float) v;
}

double FerrovoxDsp::getHostMeterValue (int) const noexcept
{
    return 0.0;
}

} // namespace Quill
