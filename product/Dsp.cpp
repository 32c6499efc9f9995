#include "Dsp.h"

#include "../shared/dsp/SampleRate.h"
#include "TubeTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
constexpr double rectifierLimit = 4.0;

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

double FerrovoxDsp::rectify (double d) noexcept
{
    // Beyond 4 the square law would keep growing; holding it at its value there keeps the term
    // continuous and bounded.
    const double t = std::min (d, rectifierLimit) + 4.0;
    return t * t;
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

// The block is processed in chunks, each in three passes: the controls' glide, the input
// stage and the interpolation for every sample of the chunk; then the tube stages and the
// side-chain, the one serial feedback loop of the model; then decimation, output stage, mix and
// meter. Every value is computed by the same operations in the same order as a plain
// sample-by-sample loop would; only independent work is reordered around the feedback loop,
// so that the filter sums of several phases and samples can run side by side.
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
    {
        const int length = std::min (chunkSize, numSamples - start);
        prepareChunk (length, inputs, start);
        runTubeStages (length);
        finishChunk (length, outputs, start);
    }

    meterValue.store (vuRunningValue, std::memory_order_relaxed);

    // Outputs beyond the processed channels (mono in, stereo out) carry the processed signal
    // rather than whatever the host's buffer held.
    for (int ch = channels; ch < numOutputChannels; ++ch)
        std::memcpy (outputs[ch], outputs[0], sizeof (Sample) * (std::size_t) numSamples);
}

void FerrovoxDsp::glide() noexcept
{
    for (std::size_t i = 0; i < numSmoothedValues; ++i)
        smoothedValues[i] = smoothedValues[i] + (targetValues[i] - smoothedValues[i]) * smoothingCoefficient;
}

template <typename Sample>
void FerrovoxDsp::prepareChunk (int length, const Sample* const* inputs, int start) noexcept
{
    const int channels = processedChannels;
    const int factor = oversamplingFactor;
    const double scale = meterScaleNumerator / channels;

    for (int s = 0; s < length; ++s)
    {
        glide();
        auto& frame = chunk.controls[(std::size_t) s];
        frame = smoothedValues;

        double inSum = 0.0;
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto c = (std::size_t) ch;
            const double x = finiteOrZero ((double) inputs[ch][start + s]);
            const double dry = dryDelay->delay (ch, x);
            chunk.dry[(std::size_t) s][c] = dry;
            inSum += dry * scale;

            const double y = saturate (x, inputSaturationLevel[c], inputStageState[c], inputSaturationRate);
            upsamplingHistory->write (ch, y * stageInputScale);
            interpolate (upsamplingHistory->newest (ch), chunk.up[(std::size_t) s][c].data(), factor);
            upsamplingHistory->advance (ch);
        }
        chunk.inputReading[(std::size_t) s] = inSum;
    }
}

// All phases of one interpolated sample at once: each phase keeps its own sum, accumulated tap
// by tap in the same order as a single sum would be.
void FerrovoxDsp::interpolate (const double* taps, double* phases, int factor) const noexcept
{
    Vec2 low = { 0.0, 0.0 };
    Vec2 high = { 0.0, 0.0 };
    for (int j = 0; j < DSP::interpolationTaps; ++j)
    {
        const double x = taps[-j];
        const Vec2 xx = { x, x };
        low += interpolationLanes[j][0] * xx;
        high += interpolationLanes[j][1] * xx;
    }
    const double all[4] = { low[0], low[1], high[0], high[1] };
    for (int p = 0; p < factor; ++p)
        phases[p] = all[p];
}

void FerrovoxDsp::runTubeStages (int length) noexcept
{
    const int channels = processedChannels;
    const int factor = oversamplingFactor;
    const double* const bc8 = FERROVOX6BC8PLATETABLE;
    const double* const cg7 = FERROVOX6CG7PLATETABLE;
    const double* const bc8Steps = tubeSteps->bc8.data();
    const double* const cg7Steps = tubeSteps->cg7.data();
    const int decimationHistory = 32 * factor + 1;
    // Dividing by one or two channels is exact as a multiplication; other counts divide.
    const bool exactMean = channels == 1 || channels == 2 || channels == 4 || channels == 8;
    const double inverseChannels = 1.0 / channels;
    const double idleGain = tubeGain (minimumBias);

    // The decimator's window over the chunk starts with the history, oldest value first.
    for (int ch = 0; ch < channels; ++ch)
    {
        const double* taps = downsamplingHistory->newest (ch);
        double* ov = chunk.oversampled[(std::size_t) ch].data();
        ov[0] = taps[0];
        for (int i = 1; i < decimationHistory; ++i)
            ov[i] = taps[-(decimationHistory - i)];
    }

    for (int s = 0; s < length; ++s)
    {
        const auto& frame = chunk.controls[(std::size_t) s];
        const double sInputGain = frame[inputGain];
        const double sLink = frame[stereoLink];
        const double sThreshold = frame[thresholdGain];
        const double sLimitBias = frame[limitBias];
        const double sListen = frame[listen];
        const double* hp = &frame[scHighPass];
        const double* lp = &frame[scLowPass];
        const auto& up = chunk.up[(std::size_t) s];
        double gainReduction = rootHalf;
        double stageOut[2][maxChannels];

        for (int p = 0; p < factor; ++p)
        {
            double gMin = 1.0;
            double mean1 = 0.0;
            double mean2 = 0.0;
            const int slot = decimationHistory + s * factor + p;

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
                chunk.oversampled[c][(std::size_t) slot] = o2 - o1;
                mean1 += exactMean ? o1 * inverseChannels : o1 / channels;
                mean2 += exactMean ? o2 * inverseChannels : o2 / channels;
            }

            gainReduction = std::min (gainReduction, rootHalf * gMin);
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

                double& out = chunk.oversampled[c][(std::size_t) slot];
                out = out + ((q[1] - q[0]) - out) * sListen;

                double bias = ((152.0 - q[0]) / 15000.0 + (152.0 - q[1]) / 15000.0) * 220.0 + 0.15649346250254048;
                // In Comp mode the limit term is an exact zero; skipping it keeps a division
                // off the feedback loop.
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
        }

        chunk.gainReductionReading[(std::size_t) s] = gainReduction;
    }
}

// Decimation of every sample of the chunk, several samples side by side; each output is the
// same ordered sum over the taps as a single filter would form. The history holds the last
// 32 * F + 1 oversampled values before the chunk, then the chunk's own.
void FerrovoxDsp::decimate (int length) noexcept
{
    const int factor = oversamplingFactor;
    const int taps = 32 * factor + 1;
    const double* const d = downsamplingCoefficients;

    for (int ch = 0; ch < processedChannels; ++ch)
    {
        const double* ov = chunk.oversampled[(std::size_t) ch].data();
        int s = 0;
        for (; s + 4 <= length; s += 4)
        {
            // Sample s reads the value written taps writes before its first one for tap 0,
            // and the value written c writes before it for tap c.
            const int t0 = taps + s * factor;
            const int t1 = t0 + factor, t2 = t1 + factor, t3 = t2 + factor;
            Vec2 a = { 0.0, 0.0 };
            Vec2 b = { 0.0, 0.0 };
            const Vec2 d0 = { d[0], d[0] };
            a += d0 * Vec2 { ov[t0 - taps], ov[t1 - taps] };
            b += d0 * Vec2 { ov[t2 - taps], ov[t3 - taps] };
            for (int c = 1; c < taps; ++c)
            {
                const Vec2 dc = { d[c], d[c] };
                a += dc * Vec2 { ov[t0 - c], ov[t1 - c] };
                b += dc * Vec2 { ov[t2 - c], ov[t3 - c] };
            }
            chunk.decimated[(std::size_t) s][(std::size_t) ch] = a[0];
            chunk.decimated[(std::size_t) s + 1][(std::size_t) ch] = a[1];
            chunk.decimated[(std::size_t) s + 2][(std::size_t) ch] = b[0];
            chunk.decimated[(std::size_t) s + 3][(std::size_t) ch] = b[1];
        }
        for (; s < length; ++s)
        {
            const int t = taps + s * factor;
            double sum = 0.0;
            sum += d[0] * ov[t - taps];
            for (int c = 1; c < taps; ++c)
                sum += d[c] * ov[t - c];
            chunk.decimated[(std::size_t) s][(std::size_t) ch] = sum;
        }
    }
}

template <typename Sample>
void FerrovoxDsp::finishChunk (int length, Sample* const* outputs, int start) noexcept
{
    const int channels = processedChannels;
    const int factor = oversamplingFactor;
    const int history = 32 * factor + 1;
    const double scale = meterScaleNumerator / channels;

    decimate (length);

    for (int s = 0; s < length; ++s)
    {
        const auto& frame = chunk.controls[(std::size_t) s];
        double outSum = 0.0;
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto c = (std::size_t) ch;
            const double dry = chunk.dry[(std::size_t) s][c];
            const double y = saturate (chunk.decimated[(std::size_t) s][c], outputSaturationLevel[c], outputStageState[c], outputSaturationRate);
            const double wet = y * stageOutputScale * frame[makeUpGain];
            const double mixed = dry + (wet - dry) * frame[mix];
            outSum += mixed * scale;
            const double result = dry + (mixed - dry) * frame[power];
            outputs[ch][start + s] = (Sample) result;
        }
        updateMeter (chunk.inputReading[(std::size_t) s], chunk.gainReductionReading[(std::size_t) s], outSum);
    }

    // The chunk's values go into the decimation history, which outlives the block.
    for (int ch = 0; ch < channels; ++ch)
    {
        const double* ov = chunk.oversampled[(std::size_t) ch].data() + history;
        for (int i = 0; i < length * factor; ++i)
        {
            downsamplingHistory->write (ch, ov[i]);
            downsamplingHistory->advance (ch);
        }
    }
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
