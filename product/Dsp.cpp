#include "Dsp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Quill
{

namespace
{
using DSP::Vec2;

// Continuous controls glide with this time constant.
constexpr double controlGlideSeconds = 0.05;
// The input and output readings of the needle: the channel mean with +15 dB of gain.
constexpr double meterGain = 5.623413251903491; // 10^(15/20)
// Lim mode switches a quarter of the limit divider into the detector bias.
constexpr double limitModeShare = 0.25;
// Side-chain low-pass outputs and control voltages this small reach the rest of the loop exactly
// as zero does: the low-pass output is subtracted from the 152 V supply and, times a threshold
// gain below 8 (+18 dB), from a detector bias above 4 V; the control voltage is subtracted from
// that bias and stays above the first pair's bias limit of -0.12 V. 2^-57 is far below half the
// spacing of doubles at either.
constexpr double loopTailBound = 0x1p-60;
// The first pair reads its table at (0.98 * tube gain) * (interpolated input * input gain), the
// tube gain below 1; half the table's centre width leaves room for every rounding on the way.
constexpr double restInputMargin = 2.0;

double decibelsToGain (double decibels) noexcept
{
    return std::pow (10.0, decibels / 20.0);
}

// The side-chain's gain: +18 dB at 0, -30 dB at 1. It and the threshold shown always add up to
// -30 dB; it is computed from the raw value, not from the threshold, to keep its bits.
double sideChainGainDecibels (float v) noexcept
{
    return 18.0 - 48.0 * (double) v;
}

// One NaN or infinity in the feedback loop would stay in the control voltage and every filter
// until the next preparation; such a sample is taken as silence before it reaches any state.
inline double finiteOrZero (double x) noexcept
{
    return std::isfinite (x) ? x : 0.0;
}

// Switch values arrive as choice indexes; anything unexpected (negative, NaN, huge) must still
// give a valid index.
int choiceIndex (float value, Control control) noexcept
{
    const int maxIndex = infoFor (control).numChoices - 1;
    if (! (value > 0.0f))
        return 0;
    if (value >= (float) maxIndex)
        return maxIndex;
    return (int) value;
}

// Lanes of group g from per-channel values.
template <typename Lane, typename Sample>
inline Lane inputLanes (const Sample* const* inputs, int g, int n) noexcept
{
    if constexpr (std::is_same_v<Lane, Vec2>)
        return Vec2 { finiteOrZero ((double) inputs[2 * g][n]), finiteOrZero ((double) inputs[2 * g + 1][n]) };
    else
        return finiteOrZero ((double) inputs[g][n]);
}

template <typename Lane, typename Phases>
inline Lane phaseLanes (const Phases& up, int g, int p) noexcept
{
    const auto i = (std::size_t) p;
    if constexpr (std::is_same_v<Lane, Vec2>)
        return Vec2 { up[(std::size_t) (2 * g)][i], up[(std::size_t) (2 * g + 1)][i] };
    else
        return up[(std::size_t) g][i];
}

template <typename Lane>
inline TubeLoopState<Lane> gatherLoop (const std::array<TubeLoopState<double>, FerrovoxDsp::maxChannels>& loop, int g) noexcept
{
    if constexpr (std::is_same_v<Lane, Vec2>)
    {
        const auto& a = loop[(std::size_t) (2 * g)];
        const auto& b = loop[(std::size_t) (2 * g + 1)];
        TubeLoopState<Vec2> s;
        s.voltage = Vec2 { a.voltage, b.voltage };
        for (int h = 0; h < 2; ++h)
        {
            s.interstage[h] = Vec2 { a.interstage[h], b.interstage[h] };
            s.detector[h] = Vec2 { a.detector[h], b.detector[h] };
            for (int w = 0; w < 2; ++w)
            {
                s.highPass[h][w] = Vec2 { a.highPass[h][w], b.highPass[h][w] };
                s.lowPass[h][w] = Vec2 { a.lowPass[h][w], b.lowPass[h][w] };
            }
        }
        return s;
    }
    else
    {
        return loop[(std::size_t) g];
    }
}

template <typename Lane>
inline void scatterLoop (const TubeLoopState<Lane>& s, std::array<TubeLoopState<double>, FerrovoxDsp::maxChannels>& loop, int g) noexcept
{
    if constexpr (std::is_same_v<Lane, Vec2>)
    {
        for (int c = 0; c < 2; ++c)
        {
            auto& one = loop[(std::size_t) (2 * g + c)];
            one.voltage = s.voltage[c];
            for (int h = 0; h < 2; ++h)
            {
                one.interstage[h] = s.interstage[h][c];
                one.detector[h] = s.detector[h][c];
                for (int w = 0; w < 2; ++w)
                {
                    one.highPass[h][w] = s.highPass[h][w][c];
                    one.lowPass[h][w] = s.lowPass[h][w][c];
                }
            }
        }
    }
    else
    {
        loop[(std::size_t) g] = s;
    }
}
} // namespace

FerrovoxDsp::FerrovoxDsp()
    : upsamplingHistory (std::make_unique<DSP::CircularBuffer>()),
      downsamplingHistory (std::make_unique<DSP::CircularBuffer>()),
      dryDelay (std::make_unique<DSP::CircularBuffer>())
{
    latencySamples = latency;
    loopCoefficients.bc8Steps = tubeTableSteps().bc8.data();
    loopCoefficients.cg7Steps = tubeTableSteps().cg7.data();
    // Without a rate the time coefficients come out as 1 and the filters wait for one.
    applyDefaultControls();
}

// ---------------------------------------------------------------------------------------------
// Preparation and controls

void FerrovoxDsp::prepareToPlay (double newSampleRate, int newBlockSize, int newNumInputChannels, int newNumOutputChannels)
{
    if (! (newSampleRate > 0.0) || ! std::isfinite (newSampleRate))
    {
        // Not a rate anything can run at: stay unprepared, so processing stays silent.
        sampleRate = 0.0;
        processedChannels = 0;
        return;
    }

    if (! isPreparedFor (newSampleRate, newBlockSize, newNumInputChannels, newNumOutputChannels))
    {
        sampleRate = newSampleRate;
        blockSize = newBlockSize;
        numInputChannels = newNumInputChannels;
        numOutputChannels = newNumOutputChannels;
        processedChannels = std::clamp (std::min (numInputChannels, numOutputChannels), 0, maxChannels);

        smoother.setTimeConstant (controlGlideSeconds, sampleRate);

        oversamplingFactor = DSP::oversamplingFactorFor (sampleRate);
        double upsampling[DSP::maxOversamplingFactor][DSP::interpolationTaps];
        double downsampling[DSP::maxDecimationTaps];
        DSP::designOversamplingFilters (oversamplingFactor, upsampling, downsampling);
        interpolator.design (oversamplingFactor, upsampling);
        decimator.design (oversamplingFactor, downsampling);
        exactMean = processedChannels == 1 || processedChannels == 2 || processedChannels == 4 || processedChannels == 8;
        inverseChannels = processedChannels > 0 ? 1.0 / processedChannels : 1.0;

        DSP::CircularBuffer::realloc (upsamplingHistory, processedChannels, DSP::interpolationTaps);
        DSP::CircularBuffer::realloc (downsamplingHistory, processedChannels, decimator.getTaps());
        DSP::CircularBuffer::realloc (dryDelay, processedChannels, latency);

        oversampledRate = oversamplingFactor * sampleRate;
        const double maxFrequency = DSP::maxFilterFrequency (oversampledRate);
        saturation.prepare (sampleRate, oversampledRate);
        loopCoefficients.interstage = DSP::firstOrderHighPass (std::min (Circuit::interstageHertz, maxFrequency), oversampledRate);
        loopCoefficients.detector = DSP::firstOrderHighPass (std::min (Circuit::detectorHertz, maxFrequency), oversampledRate);
        needle.prepare (sampleRate);

        // Until the processor re-sends the user's values, the controls stand at their defaults.
        applyDefaultControls();
    }

    resetRunningState();
    snapOnNextBlock = true;
}

void FerrovoxDsp::applyDefaultControls() noexcept
{
    for (const auto& info : controlTable)
        applyControl (info.control, info.defaultValue);
}

void FerrovoxDsp::resetRunningState() noexcept
{
    smoother.snap();

    upsamplingHistory->clear();
    std::fill (std::begin (pairHistory), std::end (pairHistory), Vec2 { 0.0, 0.0 });
    pairHistoryPosition = 0;
    downsamplingHistory->clear();
    dryDelay->clear();

    inputStage = {};
    outputStage = {};
    for (auto& state : loop)
    {
        state = {};
        state.detector[0] = state.detector[1] = Circuit::idleDetectorState;
    }
    needle.reset (vuMode);
    idle.active = false;
}

void FerrovoxDsp::setFilterTarget (std::size_t firstSlot, const CoefficientSet& c) noexcept
{
    auto& t = smoother.targets;
    t[firstSlot + 0] = c.b0;
    t[firstSlot + 1] = c.b1;
    t[firstSlot + 2] = c.a1;
    t[firstSlot + 3] = c.b2;
    t[firstSlot + 4] = c.a2;
}

// Listening to the side-chain forces unity gains and a fully wet signal.
void FerrovoxDsp::updateGainTargets() noexcept
{
    auto& t = smoother.targets;
    const bool listening = raw.listen > 0.5f;
    t[inputGain] = listening ? 1.0 : decibelsToGain (ControlUnits::gainDecibels (raw.input));
    t[makeUpGain] = listening ? 1.0 : decibelsToGain (ControlUnits::gainDecibels (raw.makeUp));
    t[mix] = listening ? 1.0 : (double) raw.mix;
    t[listen] = listening ? 1.0 : 0.0;
}

// The discharge time constant is the sum of both times.
void FerrovoxDsp::updateTimeCoefficients() noexcept
{
    const double attackTime = ControlUnits::attackSeconds (raw.attack);
    const double releaseTime = ControlUnits::releaseSeconds (raw.release);
    loopCoefficients.attack = 1.0 - std::exp (-1.0 / (oversampledRate * attackTime));
    loopCoefficients.release = 1.0 - std::exp (-1.0 / (oversampledRate * (attackTime + releaseTime)));
}

void FerrovoxDsp::parameterChanged (int index, float value)
{
    // Coefficients depend on the prepared rate; before that, and for values no parameter can
    // hold, there is nothing sound to do.
    if (! isPrepared() || ! std::isfinite (value) || index < 0 || index >= numControls)
        return;
    applyControl (static_cast<Control> (index), value);
}

void FerrovoxDsp::applyControl (Control control, float value) noexcept
{
    idle.active = false;
    auto& t = smoother.targets;
    const double maxFrequency = DSP::maxFilterFrequency (oversampledRate);
    switch (control)
    {
        case Control::power:
            powerOn.store (value > 0.5f, std::memory_order_relaxed);
            t[power] = value > 0.5f ? 1.0 : 0.0;
            break;
        case Control::mode:
            compressionMode = choiceIndex (value, control);
            t[limitBias] = compressionMode != 0 ? limitModeShare : 0.0;
            break;
        case Control::link:
            t[stereoLink] = value > 0.5f ? 1.0 : 0.0;
            break;
        case Control::input:
            raw.input = value;
            updateGainTargets();
            break;
        case Control::makeUp:
            raw.makeUp = value;
            updateGainTargets();
            break;
        case Control::thresh:
            t[thresholdGain] = decibelsToGain (sideChainGainDecibels (value));
            break;
        case Control::attack:
            raw.attack = value;
            updateTimeCoefficients();
            break;
        case Control::release:
            raw.release = value;
            updateTimeCoefficients();
            break;
        case Control::mix:
            raw.mix = value;
            updateGainTargets();
            break;
        case Control::scHigh:
            if (oversampledRate > 0.0)
                setFilterTarget (scHighPass, DSP::secondOrderHighPass (std::min (ControlUnits::scHighHertz (value), maxFrequency),
                                                                       oversampledRate, Circuit::sideChainTwoQ));
            break;
        case Control::scLow:
            if (oversampledRate > 0.0)
                setFilterTarget (scLowPass, DSP::secondOrderLowPass (std::min (ControlUnits::scLowHertz (value), maxFrequency),
                                                                     oversampledRate, Circuit::sideChainTwoQ));
            break;
        case Control::scListen:
            raw.listen = value;
            updateGainTargets();
            break;
        case Control::vuMode:
            vuMode = choiceIndex (value, control);
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Processing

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
        smoother.snap();
        snapOnNextBlock = false;
    }

    if (processedChannels == 0)
    {
        const double readings[3] = { 0.0, VuNeedle::gainReductionRest, 0.0 };
        for (int n = 0; n < numSamples; ++n)
        {
            smoother.step (smoother.current, smoother.current);
            needle.update (readings, vuMode);
        }
        needle.publish();
        return;
    }

    int start = idle.active ? processIdle (numSamples, inputs, outputs) : 0;
    for (; start < numSamples; start += chunkSize)
        processChunk (std::min (chunkSize, numSamples - start), inputs, outputs, start);
    if (! idle.active)
        tryEnterIdle();
    needle.publish();

    // Outputs beyond the processed channels (mono in, stereo out) carry the processed signal
    // rather than whatever the host's buffer held.
    for (int ch = processedChannels; ch < numOutputChannels; ++ch)
        std::memcpy (outputs[ch], outputs[0], sizeof (Sample) * (std::size_t) numSamples);
}

template <typename Sample>
void FerrovoxDsp::processChunk (int length, const Sample* const* inputs, Sample* const* outputs, int start) noexcept
{
    // Mono and stereo get loops of a known width, so the loop's state stays in registers; two
    // channels run side by side in one pair of lanes.
    switch (processedChannels)
    {
        case 1: processChunkFor<double, 1> (length, inputs, outputs, start); break;
        case 2: processChunkFor<Vec2, 1> (length, inputs, outputs, start); break;
        default: processChunkFor<double, 0> (length, inputs, outputs, start); break;
    }
}

// Lane groups to run: fixed for a known width, else one per channel.
template <int Groups>
int FerrovoxDsp::groupsOf (int laneWidth) const noexcept
{
    return Groups > 0 ? Groups : processedChannels / laneWidth;
}

template <typename Lane, int Groups, typename Sample>
void FerrovoxDsp::processChunkFor (int length, const Sample* const* inputs, Sample* const* outputs, int start) noexcept
{
    constexpr int width = DSP::laneCount<Lane>;
    const int groups = groupsOf<Groups> (width);
    const int factor = oversamplingFactor;

    TubeLoopState<Lane> state[Groups > 0 ? Groups : maxChannels];
    for (int g = 0; g < groups; ++g)
        state[g] = gatherLoop<Lane> (loop, g);
    loadDecimationHistory();
    prepareSample<Lane, Groups> (0, inputs, start);

    double decimated[maxChannels] {};
    for (int s = 0; s < length; ++s)
    {
        double gainReduction = VuNeedle::gainReductionRest;
        for (int p = 0; p < factor; ++p)
        {
            const double gMin = runPhase<Lane, Groups> (s, p, state);
            gainReduction = std::min (gainReduction, VuNeedle::gainReductionRest * gMin);
            // Sample s's decimation reads the stage output up to the previous sample's last phase.
            if (p == 0)
            {
                const int t = decimator.getTaps() + s * factor;
                for (int g = 0; g < groups; ++g)
                    DSP::store (decimated + g * width, decimator.decimate<Lane> (chunk.oversampled, t, g * width));
            }
            if (p == factor - 1 && s + 1 < length)
                prepareSample<Lane, Groups> (s + 1, inputs, start);
        }

        const double scale = meterGain / processedChannels;
        const auto& frame = chunk.controls[(std::size_t) s];
        const auto& dry = chunk.dry[(std::size_t) s];
        double outSum = 0.0;
        for (int g = 0; g < groups; ++g)
        {
            const Lane d = DSP::load<Lane> (dry.data() + g * width);
            const Lane y = saturation.process<Lane> (DSP::load<Lane> (decimated + g * width), outputStage.level.data() + g * width,
                                                     outputStage.highPass.data() + g * width, SaturationStage::outputRate);
            Lane mixed;
            const Lane result = finishOutput (y, d, frame, mixed);
            for (int i = 0; i < width; ++i)
            {
                outSum += DSP::lane (mixed, i) * scale;
                outputs[g * width + i][start + s] = (Sample) DSP::lane (result, i);
            }
        }
        const double readings[3] = { chunk.inputReading[(std::size_t) s], gainReduction, outSum };
        needle.update (readings, vuMode);
    }

    for (int g = 0; g < groups; ++g)
        scatterLoop (state[g], loop, g);
    smoother.current = chunk.controls[(std::size_t) (length - 1)];
    storeDecimationHistory (length);
}

// The input side of one sample: the glide, the dry delay, the input saturation stage and the
// interpolation.
template <typename Lane, int Groups, typename Sample>
void FerrovoxDsp::prepareSample (int s, const Sample* const* inputs, int start) noexcept
{
    constexpr int width = DSP::laneCount<Lane>;
    const int groups = groupsOf<Groups> (width);
    const double scale = meterGain / processedChannels;
    const auto n = (std::size_t) s;

    // The glide continues from the previous sample's frame; the smoothed values catch up at the
    // end of the chunk.
    smoother.step (s == 0 ? smoother.current : chunk.controls[n - 1], chunk.controls[n]);

    double inSum = 0.0;
    for (int g = 0; g < groups; ++g)
    {
        const Lane x = inputLanes<Lane> (inputs, g, start + s);
        Lane dry;
        for (int i = 0; i < width; ++i)
        {
            const double delayed = dryDelay->delay (g * width + i, DSP::lane (x, i));
            if constexpr (std::is_same_v<Lane, Vec2>)
                dry[i] = delayed;
            else
                dry = delayed;
        }
        DSP::store (chunk.dry[n].data() + g * width, dry);
        for (int i = 0; i < width; ++i)
            inSum += DSP::lane (dry, i) * scale;

        const Lane y = saturation.process<Lane> (x, inputStage.level.data() + g * width, inputStage.highPass.data() + g * width,
                                                 SaturationStage::inputRate)
                       * DSP::splat<Lane> (SaturationStage::inputScale);
        if constexpr (std::is_same_v<Lane, Vec2>)
        {
            if (oversamplingFactor == 1)
            {
                // Twice, so that every tap window reads straight through.
                pairHistory[pairHistoryPosition] = y;
                pairHistory[pairHistoryPosition + DSP::interpolationTaps] = y;
                continue;
            }
        }
        for (int i = 0; i < width; ++i)
            upsamplingHistory->write (g * width + i, DSP::lane (y, i));
    }
    chunk.inputReading[n] = inSum;

    if constexpr (std::is_same_v<Lane, Vec2>)
    {
        if (oversamplingFactor == 1)
        {
            // Without oversampling only the first phase is needed: both channels in one sum.
            const Vec2 sum = interpolator.firstPhaseOfPair (pairHistory + pairHistoryPosition + DSP::interpolationTaps);
            chunk.up[n][0][0] = sum[0];
            chunk.up[n][1][0] = sum[1];
            if (++pairHistoryPosition == DSP::interpolationTaps)
                pairHistoryPosition = 0;
            return;
        }
    }

    for (int ch = 0; ch < processedChannels; ++ch)
    {
        interpolator.interpolate (upsamplingHistory->newest (ch), chunk.up[n][(std::size_t) ch].data());
        upsamplingHistory->advance (ch);
    }
}

// One oversampled instant of the feedback loop for every channel; returns the smallest tube
// gain of the instant.
template <typename Lane, int Groups>
double FerrovoxDsp::runPhase (int s, int p, TubeLoopState<Lane>* state) noexcept
{
    constexpr int width = DSP::laneCount<Lane>;
    constexpr int maxGroups = Groups > 0 ? Groups : maxChannels;
    const int groups = groupsOf<Groups> (width);
    const TubeLoopControls controls = loopControls (chunk.controls[(std::size_t) s]);
    const auto& up = chunk.up[(std::size_t) s];
    auto& stageOutput = chunk.oversampled[(std::size_t) (decimator.getTaps() + s * oversamplingFactor + p)];

    Lane halves[maxGroups][2];
    Lane out[maxGroups];
    double gMin = 1.0;
    double means[2] = { 0.0, 0.0 };
    for (int g = 0; g < groups; ++g)
    {
        Lane gain;
        out[g] = runTubePairs (loopCoefficients, controls, phaseLanes<Lane> (up, g, p), state[g], halves[g], gain);
        gMin = DSP::minOverLanes (gMin, gain);
        for (int i = 0; i < width; ++i)
        {
            means[0] += meanShare (DSP::lane (halves[g][0], i));
            means[1] += meanShare (DSP::lane (halves[g][1], i));
        }
    }

    for (int g = 0; g < groups; ++g)
        DSP::store (stageOutput.data() + g * width, runSideChain (loopCoefficients, controls, halves[g], means, out[g], state[g]));
    return gMin;
}

// The decimator's window over the chunk starts with the history, oldest value first.
void FerrovoxDsp::loadDecimationHistory() noexcept
{
    const int history = decimator.getTaps();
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
    const int history = decimator.getTaps();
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

TubeLoopControls FerrovoxDsp::loopControls (const Smoother::Frame& frame) const noexcept
{
    return { frame[inputGain], frame[stereoLink], frame[thresholdGain], frame[limitBias], frame[listen], &frame[scHighPass], &frame[scLowPass] };
}

// The output side after decimation: output stage gain, make-up, mix and power. `mixed` is the
// signal before the power switch, which the output reading shows.
template <typename Lane>
Lane FerrovoxDsp::finishOutput (Lane stageOutput, Lane dry, const Smoother::Frame& frame, Lane& mixed) noexcept
{
    using DSP::splat;
    const Lane wet = stageOutput * splat<Lane> (SaturationStage::outputScale) * splat<Lane> (frame[makeUpGain]);
    mixed = dry + (wet - dry) * splat<Lane> (frame[mix]);
    return dry + (mixed - dry) * splat<Lane> (frame[power]);
}

// ---------------------------------------------------------------------------------------------
// The idle path

bool FerrovoxDsp::usesPairHistory() const noexcept
{
    return processedChannels == 2 && oversamplingFactor == 1;
}

template <typename Sample>
int FerrovoxDsp::silentLength (int numSamples, const Sample* const* inputs) const noexcept
{
    for (int n = 0; n < numSamples; ++n)
        for (int ch = 0; ch < processedChannels; ++ch)
            if (! isPositiveZero ((double) inputs[ch][n]))
                return n;
    return numSamples;
}

template <typename Sample>
int FerrovoxDsp::processIdle (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept
{
    int length = silentLength (numSamples, inputs);
    length = advanceIdleLoop (length);
    runIdleSamples (length, outputs);

    if (length < numSamples)
        idle.active = false;
    else
        updateIdleParts();
    return length;
}

int FerrovoxDsp::idleMovingParts() const noexcept
{
    return (idle.inputStageMoving ? inputStagePart : 0) | (idle.interstageMoving ? interstagePart : 0) | (idle.voltageMoving ? voltagePart : 0)
           | (idle.lowPassMoving ? sideChainLowPassPart : 0) | (idle.outputMoving ? outputStagePart : 0) | (idle.needleMoving ? needlePart : 0);
}

// Entered between blocks, when one more instant of everything expensive would change nothing.
void FerrovoxDsp::tryEnterIdle() noexcept
{
    if (! idle.allowed || ! controlsAtRest() || ! inputSideAtRest())
        return;

    // One instant of the loop as the full path runs it; the interpolated input is too small to
    // move the tube tables off their centre, so it stands as zero.
    const auto& frame = smoother.current;
    const TubeLoopControls controls = loopControls (frame);
    const int channels = processedChannels;
    auto next = loop;
    double halves[maxChannels][2];
    ChannelArray stageOutput {};
    double gMin = 1.0;
    double means[2] = { 0.0, 0.0 };
    for (int ch = 0; ch < channels; ++ch)
    {
        double gain = 0.0;
        const auto c = (std::size_t) ch;
        stageOutput[c] = runTubePairs (loopCoefficients, controls, 0.0, next[c], halves[ch], gain, idle.plates[c].data());
        gMin = DSP::minOverLanes (gMin, gain);
        means[0] += meanShare (halves[ch][0]);
        means[1] += meanShare (halves[ch][1]);
    }

    ChannelArray charge {};
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto c = (std::size_t) ch;
        stageOutput[c] = runSideChain (loopCoefficients, controls, halves[ch], means, stageOutput[c], next[c], &charge[c]);
    }
    idle.charge = charge;
    if (! enterIdleLoop (controls, next, halves, means, stageOutput))
        return;

    // The decimator's window holds nothing but the resting stage output, so every decimated
    // sample is the same.
    const int taps = decimator.getTaps();
    for (int ch = 0; ch < channels; ++ch)
    {
        const double* window = downsamplingHistory->getChannelData (ch);
        for (int i = 0; i < taps; ++i)
            if (! sameBits (window[i], stageOutput[(std::size_t) ch]))
                return;
    }
    for (int i = 0; i < taps; ++i)
        for (int ch = 0; ch < channels; ++ch)
            chunk.oversampled[(std::size_t) i][(std::size_t) ch] = stageOutput[(std::size_t) ch];
    for (int ch = 0; ch < channels; ++ch)
        idle.decimated[(std::size_t) ch] = decimator.decimate<double> (chunk.oversampled, taps, ch);

    idle.gainReduction = std::min (VuNeedle::gainReductionRest, VuNeedle::gainReductionRest * gMin);
    idle.active = true;
    idle.inputStageMoving = true;
    idle.outputMoving = true;
    idle.needleMoving = true;
    updateIdleParts();
}

bool FerrovoxDsp::controlsAtRest() const noexcept
{
    Smoother::Frame next;
    smoother.step (smoother.current, next);
    for (std::size_t i = 0; i < next.size(); ++i)
        if (! sameBits (next[i], smoother.current[i]))
            return false;
    return true;
}

double FerrovoxDsp::restInputBound() const noexcept
{
    return tubeTableCentreWidth / (restInputMargin * FERROVOX6BC8PLATETABLE[0] * interpolator.peakGain() * smoother.current[inputGain]);
}

// The dry delay holds only zeros, and neither the interpolation windows nor anything the input
// stage will still write into them can move the first tube pair off its table's centre: the
// stage's output from now on is its high-pass state decaying.
bool FerrovoxDsp::inputSideAtRest() const noexcept
{
    // Cheapest first: this runs after every block that is not idle.
    for (int ch = 0; ch < processedChannels; ++ch)
    {
        const double* dry = dryDelay->getChannelData (ch);
        if (! std::all_of (dry, dry + dryDelay->getSize(), isPositiveZero))
            return false;
    }

    const double bound = restInputBound();
    const auto below = [bound] (double x) { return std::abs (x) <= bound; };
    for (int ch = 0; ch < processedChannels; ++ch)
    {
        if (! below (inputStage.highPass[(std::size_t) ch] * SaturationStage::inputScale))
            return false;
        if (! usesPairHistory())
        {
            const double* window = upsamplingHistory->getChannelData (ch);
            if (! std::all_of (window, window + upsamplingHistory->getSize(), below))
                return false;
        }
    }
    if (usesPairHistory())
        for (const auto& pair : pairHistory)
            if (! below (pair[0]) || ! below (pair[1]))
                return false;
    return true;
}

// Whether the loop, one instant on from its state (`next`), rests except for recurrences that
// only feed themselves while they are this small: each half's interstage high-pass, whose output
// stays within the second pair's table centre; the control voltage, which the first pair's bias
// then ignores and the detector subtracts from a bias above 4 V; and, with listen off, the
// side-chain low-pass. Sets which of them still move.
bool FerrovoxDsp::enterIdleLoop (const TubeLoopControls& controls, const std::array<TubeLoopState<double>, maxChannels>& next,
                                 const double (&halves)[maxChannels][2], const double (&means)[2], const ChannelArray& stageOutput) noexcept
{
    const auto small = [] (double x) { return std::abs (x) <= loopTailBound; };
    const double interstageBound = secondPairCentreBound();
    bool interstageRests = true;
    bool voltageRests = true;
    bool lowPassRests = true;
    for (int ch = 0; ch < processedChannels; ++ch)
    {
        const auto c = (std::size_t) ch;
        const auto& before = loop[c];
        const auto& after = next[c];
        bool rests = true;
        for (int h = 0; h < 2; ++h)
        {
            rests = rests && sameBits (after.detector[h], before.detector[h]);
            interstageRests = interstageRests && sameBits (after.interstage[h], before.interstage[h]);
            for (int w = 0; w < 2; ++w)
            {
                rests = rests && sameBits (after.highPass[h][w], before.highPass[h][w]);
                lowPassRests = lowPassRests && sameBits (after.lowPass[h][w], before.lowPass[h][w]);
            }
        }
        voltageRests = voltageRests && sameBits (after.voltage, before.voltage);
        if (! rests)
            return false;
    }

    for (int ch = 0; ch < processedChannels && ! interstageRests; ++ch)
        for (int h = 0; h < 2; ++h)
        {
            double state = loop[(std::size_t) ch].interstage[h];
            if (! (std::abs (runInterstage (loopCoefficients.interstage, idle.plates[(std::size_t) ch][(std::size_t) h], state)) <= interstageBound))
                return false;
        }

    for (int ch = 0; ch < processedChannels && ! voltageRests; ++ch)
        if (! small (loop[(std::size_t) ch].voltage))
            return false;

    if (! lowPassRests)
    {
        // With listen on, the low-pass is the output.
        if (controls.listen != 0.0)
            return false;
        for (int ch = 0; ch < processedChannels; ++ch)
        {
            const auto c = (std::size_t) ch;
            // Listen's share, an exact zero, vanishes from the stage output unless that is -0.
            if (stageOutput[c] == 0.0 && std::signbit (stageOutput[c]))
                return false;
            for (int h = 0; h < 2; ++h)
            {
                double highPass[2] = { loop[c].highPass[h][0], loop[c].highPass[h][1] };
                double lowPass[2] = { loop[c].lowPass[h][0], loop[c].lowPass[h][1] };
                const double f = runSection (controls.highPass, linkHalf (controls, halves[ch][h], means[h]), highPass);
                if (! small (runSection (controls.lowPass, f, lowPass)))
                    return false;
                idle.lowPassInput[c][(std::size_t) h] = f;
            }
        }
    }

    idle.interstageMoving = ! interstageRests;
    idle.voltageMoving = ! voltageRests;
    idle.lowPassMoving = ! lowPassRests;
    return true;
}

// Inputs this small read the second pair's table at its centre, as zero does.
double FerrovoxDsp::secondPairCentreBound() noexcept
{
    return tubeTableCentreWidth / (restInputMargin * FERROVOX6CG7PLATETABLE[0]);
}

// The loop's self-feeding recurrences alone, every instant. Stops before the first sample at
// which one would leave its bound, with that sample's state as it was.
int FerrovoxDsp::advanceIdleLoop (int numSamples) noexcept
{
    if (! (idle.interstageMoving || idle.voltageMoving || idle.lowPassMoving))
        return numSamples;

    const auto channels = (std::size_t) processedChannels;
    std::array<TubeLoopState<double>, maxChannels> saved;
    std::copy_n (loop.begin(), channels, saved.begin());
    if (runIdleLoopTail (numSamples))
        return numSamples;

    // Rare: somewhere in the block a recurrence grows past its bound. Find the sample.
    std::copy_n (saved.begin(), channels, loop.begin());
    for (int n = 0; n < numSamples; ++n)
    {
        std::copy_n (loop.begin(), channels, saved.begin());
        if (! runIdleLoopTail (1))
        {
            std::copy_n (saved.begin(), channels, loop.begin());
            return n;
        }
    }
    return numSamples;
}

// Channels are independent here: pairs run side by side, an odd one alone.
bool FerrovoxDsp::runIdleLoopTail (int numSamples) noexcept
{
    bool within = true;
    int ch = 0;
    for (; ch + 1 < processedChannels; ch += 2)
        within = runIdleLoopTailFor<2> (ch, numSamples) && within;
    if (ch < processedChannels)
        within = runIdleLoopTailFor<1> (ch, numSamples) && within;
    return within;
}

// The loop's interstage high-pass, control voltage and side-chain low-pass steps, with the
// products of their constant inputs taken once; each half in one lane. Returns whether every
// value stayed within its bound.
template <int Channels>
bool FerrovoxDsp::runIdleLoopTailFor (int first, int numSamples) noexcept
{
    using DSP::maxOf;
    using DSP::splat;
    const bool interstage = idle.interstageMoving, voltage = idle.voltageMoving, lowPass = idle.lowPassMoving;
    const auto& k = loopCoefficients;
    const double* c = &smoother.current[scLowPass];
    const Vec2 stageA1 = splat<Vec2> (k.interstage.a1), lowPassA1 = splat<Vec2> (c[2]), lowPassA2 = splat<Vec2> (c[4]);
    const double release = k.release;

    Vec2 stage[Channels], stageIn0[Channels], stageIn1[Channels];
    double volts[Channels], charge[Channels];
    Vec2 lowPassState[Channels][2], lowPassIn[Channels][3];
    for (int i = 0; i < Channels; ++i)
    {
        const auto ch = (std::size_t) (first + i);
        const auto& state = loop[ch];
        const Vec2 plates { idle.plates[ch][0], idle.plates[ch][1] };
        stage[i] = Vec2 { state.interstage[0], state.interstage[1] };
        stageIn0[i] = splat<Vec2> (k.interstage.b0) * plates;
        stageIn1[i] = splat<Vec2> (k.interstage.b1) * plates;
        volts[i] = state.voltage;
        charge[i] = k.attack * idle.charge[ch];
        const Vec2 f { idle.lowPassInput[ch][0], idle.lowPassInput[ch][1] };
        for (int w = 0; w < 2; ++w)
            lowPassState[i][w] = Vec2 { state.lowPass[0][w], state.lowPass[1][w] };
        lowPassIn[i][0] = splat<Vec2> (c[0]) * f;
        lowPassIn[i][1] = splat<Vec2> (c[1]) * f;
        lowPassIn[i][2] = splat<Vec2> (c[3]) * f;
    }

    Vec2 largestStage {}, largestLowPass {};
    double largestVolts = 0.0;
    const int instants = numSamples * oversamplingFactor;
    for (int t = 0; t < instants; ++t)
        for (int i = 0; i < Channels; ++i)
        {
            if (interstage)
            {
                const Vec2 h = stepInterstage (stageIn0[i], stageIn1[i], stageA1, stage[i]);
                largestStage = maxOf (largestStage, maxOf (h, -h));
            }
            if (voltage)
            {
                volts[i] = stepControlVoltage (volts[i], charge[i], release);
                largestVolts = std::max (largestVolts, std::abs (volts[i]));
            }
            if (lowPass)
            {
                const Vec2 y = stepSection (lowPassIn[i][0], lowPassIn[i][1], lowPassIn[i][2], lowPassA1, lowPassA2, lowPassState[i]);
                largestLowPass = maxOf (largestLowPass, maxOf (y, -y));
            }
        }

    for (int i = 0; i < Channels; ++i)
    {
        auto& state = loop[(std::size_t) (first + i)];
        state.interstage[0] = stage[i][0];
        state.interstage[1] = stage[i][1];
        state.voltage = volts[i];
        for (int w = 0; w < 2; ++w)
        {
            state.lowPass[0][w] = lowPassState[i][w][0];
            state.lowPass[1][w] = lowPassState[i][w][1];
        }
    }
    const double stageBound = secondPairCentreBound();
    return std::max (largestStage[0], largestStage[1]) <= stageBound && largestVolts <= loopTailBound
           && std::max (largestLowPass[0], largestLowPass[1]) <= loopTailBound;
}

// One silent sample into the input stage, as it goes on into the interpolation history.
[[gnu::always_inline]] inline double FerrovoxDsp::idleInputSample (double& level, double& highPass) const noexcept
{
    return saturation.process<double> (0.0, &level, &highPass, SaturationStage::inputRate) * SaturationStage::inputScale;
}

// One sample of channel `c`'s output side from the constant decimated signal, the dry signal
// being silence; adds its share of the output reading to `reading`.
[[gnu::always_inline]] inline double FerrovoxDsp::idleOutputSample (std::size_t c, double& level, double& highPass, const Smoother::Frame& frame, double scale, double& reading) const noexcept
{
    const double y = saturation.process<double> (idle.decimated[c], &level, &highPass, SaturationStage::outputRate);
    double mixed = 0.0;
    const double out = finishOutput (y, 0.0, frame, mixed);
    reading += mixed * scale;
    return out;
}

// The input side (silence into the input stage and on into the interpolation history, which
// keeps its exact values) and the output side (from the constant decimated signal, the dry
// signal being silence) of the samples, in one pass so that their recurrences overlap. The dry
// delay and the decimation history hold one value throughout, so they only move on.
template <typename Sample>
void FerrovoxDsp::runIdleSamples (int numSamples, Sample* const* outputs) noexcept
{
    const int channels = processedChannels;
    for (int ch = 0; ch < channels; ++ch)
    {
        dryDelay->advance (ch, numSamples);
        downsamplingHistory->advance (ch, (long long) numSamples * oversamplingFactor);
    }

    const bool pair = usesPairHistory();
    const bool input = idle.inputStageMoving;
    if (! input)
    {
        if (pair)
            pairHistoryPosition = (pairHistoryPosition + numSamples) % DSP::interpolationTaps;
        else
            for (int ch = 0; ch < channels; ++ch)
                upsamplingHistory->advance (ch, numSamples);
    }

    const bool output = idle.outputMoving;
    if (! output)
        for (int ch = 0; ch < channels; ++ch)
            std::fill (outputs[ch], outputs[ch] + numSamples, (Sample) idle.output[(std::size_t) ch]);
    if (! (input || output || idle.needleMoving))
        return;

    const auto& frame = smoother.current;
    const double scale = meterGain / processedChannels;
    for (int n = 0; n < numSamples; ++n)
    {
        for (int ch = 0; ch < channels && input; ++ch)
        {
            const auto c = (std::size_t) ch;
            const double y = idleInputSample (inputStage.level[c], inputStage.highPass[c]);
            if (pair)
            {
                pairHistory[pairHistoryPosition][ch] = y;
                pairHistory[pairHistoryPosition + DSP::interpolationTaps][ch] = y;
            }
            else
            {
                upsamplingHistory->write (ch, y);
                upsamplingHistory->advance (ch);
            }
        }
        if (input && pair && ++pairHistoryPosition == DSP::interpolationTaps)
            pairHistoryPosition = 0;

        double outSum = idle.outputReading;
        if (output)
        {
            outSum = 0.0;
            for (int ch = 0; ch < channels; ++ch)
            {
                const auto c = (std::size_t) ch;
                outputs[ch][n] = (Sample) idleOutputSample (c, outputStage.level[c], outputStage.highPass[c], frame, scale, outSum);
            }
        }
        const double readings[3] = { 0.0, idle.gainReduction, outSum };
        needle.update (readings, vuMode);
    }
}

// Once per idle block: which of the parts still moving have come to rest, each at a point one
// more sample leaves bitwise unchanged.
void FerrovoxDsp::updateIdleParts() noexcept
{
    const int channels = processedChannels;
    const bool pair = usesPairHistory();
    if (idle.inputStageMoving)
    {
        bool rests = true;
        for (int ch = 0; ch < channels && rests; ++ch)
        {
            const auto c = (std::size_t) ch;
            double level = inputStage.level[c];
            double highPass = inputStage.highPass[c];
            const double y = idleInputSample (level, highPass);
            rests = sameBits (level, inputStage.level[c]) && sameBits (highPass, inputStage.highPass[c]);
            const auto same = [y] (double x) { return sameBits (x, y); };
            if (pair)
                rests = rests && std::all_of (std::begin (pairHistory), std::end (pairHistory), [&] (const Vec2& v) { return same (v[ch]); });
            else
                rests = rests && std::all_of (upsamplingHistory->getChannelData (ch), upsamplingHistory->getChannelData (ch) + upsamplingHistory->getSize(), same);
        }
        idle.inputStageMoving = ! rests;
    }

    if (idle.interstageMoving)
    {
        bool rests = true;
        for (int ch = 0; ch < channels; ++ch)
            for (int h = 0; h < 2; ++h)
            {
                const double state = loop[(std::size_t) ch].interstage[h];
                double next = state;
                runInterstage (loopCoefficients.interstage, idle.plates[(std::size_t) ch][(std::size_t) h], next);
                rests = rests && sameBits (next, state);
            }
        idle.interstageMoving = ! rests;
    }

    if (idle.voltageMoving)
    {
        bool rests = true;
        for (int ch = 0; ch < channels; ++ch)
        {
            const double v = loop[(std::size_t) ch].voltage;
            rests = rests && sameBits (nextControlVoltage (loopCoefficients, v, idle.charge[(std::size_t) ch]), v);
        }
        idle.voltageMoving = ! rests;
    }

    if (idle.lowPassMoving)
    {
        const double* coefficients = &smoother.current[scLowPass];
        bool rests = true;
        for (int ch = 0; ch < channels; ++ch)
            for (int h = 0; h < 2; ++h)
            {
                const auto& state = loop[(std::size_t) ch].lowPass[h];
                double next[2] = { state[0], state[1] };
                runSection (coefficients, idle.lowPassInput[(std::size_t) ch][(std::size_t) h], next);
                rests = rests && sameBits (next[0], state[0]) && sameBits (next[1], state[1]);
            }
        idle.lowPassMoving = ! rests;
    }

    if (idle.outputMoving)
    {
        const auto& frame = smoother.current;
        const double scale = meterGain / processedChannels;
        bool rests = true;
        double outSum = 0.0;
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto c = (std::size_t) ch;
            double level = outputStage.level[c];
            double highPass = outputStage.highPass[c];
            idle.output[c] = idleOutputSample (c, level, highPass, frame, scale, outSum);
            rests = rests && sameBits (level, outputStage.level[c]) && sameBits (highPass, outputStage.highPass[c]);
        }
        idle.outputReading = outSum;
        idle.outputMoving = ! rests;
    }

    if (! idle.outputMoving && idle.needleMoving)
    {
        const double readings[3] = { 0.0, idle.gainReduction, idle.outputReading };
        idle.needleMoving = ! needle.restsAt (readings, vuMode);
    }
}

// The dry signal through the same delay line the processed path uses, so that both paths delay
// alike and the dry signal stays continuous across every switch.
template <typename Sample>
void FerrovoxDsp::processBypassed (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept
{
    const int channels = processedChannels;
    if (numOutputChannels <= 0 || numSamples <= 0 || ! isPrepared() || channels == 0)
        return;
    idle.active = false;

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
    return powerOn.load (std::memory_order_relaxed) ? needle.position() : 0.0;
}

double FerrovoxDsp::getHostMeterValue (int) const noexcept
{
    return 0.0;
}

} // namespace Quill
