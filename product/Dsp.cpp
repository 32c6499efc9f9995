#include "Dsp.h"

#include "Bypass.h"
#include "EngineIo.h"

#include <algorithm>
#include <cmath>

namespace Quill
{

namespace
{
// Lanes of group g from per-channel values.
template <typename Lane, typename Sample>
inline Lane inputLanes (const Sample* const* inputs, int g, int n) noexcept
{
    return DSP::lanesOf<Lane> ([&] (int i) { return finiteOrZero ((double) inputs[g * DSP::laneCount<Lane> + i][n]); });
}
} // namespace

FerrovoxDsp::FerrovoxDsp()
{
    latencySamples = latency;
}

// ---------------------------------------------------------------------------------------------
// Preparation and controls

void FerrovoxDsp::prepareToPlay (double newSampleRate, int newBlockSize, int newNumInputChannels, int newNumOutputChannels)
{
    if (! (newSampleRate > 0.0) || ! std::isfinite (newSampleRate))
    {
        // Not a rate anything can run at: stay unprepared, so processing stays silent.
        sampleRate = 0.0;
        parts.channels = 0;
        return;
    }

    if (! isPreparedFor (newSampleRate, newBlockSize, newNumInputChannels, newNumOutputChannels))
    {
        // Unprepared until every part is: should an allocation fail, the engine neither runs
        // with buffers too small for its settings nor takes the next identical preparation for
        // one that already happened.
        sampleRate = 0.0;
        parts.prepare (newSampleRate, std::clamp (std::min (newNumInputChannels, newNumOutputChannels), 0, maxChannels));
        sampleRate = newSampleRate;
        blockSize = newBlockSize;
        numInputChannels = newNumInputChannels;
        numOutputChannels = newNumOutputChannels;
    }

    resetRunningState();
    snapOnNextBlock = true;
}

void FerrovoxDsp::resetRunningState() noexcept
{
    parts.reset();
    idle.leave();
}

void FerrovoxDsp::parameterChanged (int index, float value)
{
    // Coefficients depend on the prepared rate; before that, and for values no parameter can
    // hold, there is nothing sound to do.
    if (! isPrepared() || ! std::isfinite (value) || index < 0 || index >= numControls)
        return;
    parts.controls.apply (static_cast<Control> (index), value);
    idle.leave();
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
        parts.controls.snap();
        snapOnNextBlock = false;
    }

    if (parts.channels == 0)
    {
        const double readings[3] = { 0.0, VuNeedle::gainReductionRest, 0.0 };
        for (int n = 0; n < numSamples; ++n)
        {
            parts.controls.glide();
            parts.needle.update (readings, parts.controls.needleSource());
        }
        parts.needle.publish();
        return;
    }

    idle.process (parts, numSamples, inputs, outputs, [&] (int start) {
        for (; start < numSamples; start += chunkSize)
            processChunk (std::min (chunkSize, numSamples - start), inputs, outputs, start);
    });
    parts.needle.publish();
    repeatFirstChannel (outputs, parts.channels, numOutputChannels, numSamples);
}

template <typename Sample>
void FerrovoxDsp::processChunk (int length, const Sample* const* inputs, Sample* const* outputs, int start) noexcept
{
    // Mono and stereo get loops of a known width, so the loop's state stays in registers; two
    // channels run side by side in one pair of lanes.
    switch (parts.channels)
    {
        case 1: processChunkFor<double, 1> (length, inputs, outputs, start); break;
        case 2: processChunkFor<DSP::Vec2, 1> (length, inputs, outputs, start); break;
        default: processChunkFor<double, anyGroupCount> (length, inputs, outputs, start); break;
    }
}

template <typename Lane, int Groups, typename Sample>
void FerrovoxDsp::processChunkFor (int length, const Sample* const* inputs, Sample* const* outputs, int start) noexcept
{
    constexpr int width = DSP::laneCount<Lane>;
    const int groups = parts.loop.groupsOf<Groups> (width);
    const int factor = parts.factor;

    TubeLoop::Held<Lane, Groups> state (parts.loop);
    parts.downsampler.beginChunk();
    prepareSample<Lane, Groups> (0, inputs, start);

    double decimated[maxChannels] {};
    for (int s = 0; s < length; ++s)
    {
        const TubeLoopControls controls = parts.controls.loopControls (chunk.controls[(std::size_t) s]);
        double gainReduction = VuNeedle::gainReductionRest;
        for (int p = 0; p < factor; ++p)
        {
            const double gMin = parts.loop.runInstant<Lane, Groups> (controls, chunk.up[(std::size_t) s], p, state.data(),
                                                                     parts.downsampler.instant (s * factor + p).data());
            gainReduction = std::min (gainReduction, VuNeedle::gainReductionRest * gMin);
            // Sample s's decimation reads the stage output up to the previous sample's last phase.
            if (p == 0)
                for (int g = 0; g < groups; ++g)
                    DSP::store (decimated + g * width, parts.downsampler.decimate<Lane> (s, g * width));
            if (p == factor - 1 && s + 1 < length)
                prepareSample<Lane, Groups> (s + 1, inputs, start);
        }
        finishSample<Lane, Groups> (s, decimated, gainReduction, outputs, start);
    }

    parts.controls.setCurrent (chunk.controls[(std::size_t) (length - 1)]);
    parts.downsampler.endChunk (length);
}

// The input side of one sample: the glide, the dry delay, the input saturation stage and the
// interpolation.
template <typename Lane, int Groups, typename Sample>
void FerrovoxDsp::prepareSample (int s, const Sample* const* inputs, int start) noexcept
{
    constexpr int width = DSP::laneCount<Lane>;
    const int groups = parts.loop.groupsOf<Groups> (width);
    const double scale = VuNeedle::readingGain / parts.channels;
    const auto n = (std::size_t) s;

    // The glide continues from the previous sample's frame; the smoothed values catch up at the
    // end of the chunk.
    parts.controls.glide (s == 0 ? parts.controls.current() : chunk.controls[n - 1], chunk.controls[n]);

    double inSum = 0.0;
    for (int g = 0; g < groups; ++g)
    {
        const Lane x = inputLanes<Lane> (inputs, g, start + s);
        Lane dry;
        for (int i = 0; i < width; ++i)
            DSP::setLane (dry, i, parts.dryDelay.process (g * width + i, DSP::lane (x, i)));
        DSP::store (chunk.dry[n].data() + g * width, dry);
        for (int i = 0; i < width; ++i)
            inSum += DSP::lane (dry, i) * scale;

        parts.upsampler.write (g * width, parts.inputStage.process<Lane> (x, g * width) * DSP::splat<Lane> (SaturationStage::inputScale));
    }
    chunk.inputReading[n] = inSum;
    parts.upsampler.interpolate (chunk.up[n]);
}

// The output side of one sample after decimation: the output stage, make-up, mix and power;
// then the needle.
template <typename Lane, int Groups, typename Sample>
void FerrovoxDsp::finishSample (int s, const double* decimated, double gainReduction, Sample* const* outputs, int start) noexcept
{
    constexpr int width = DSP::laneCount<Lane>;
    const int groups = parts.loop.groupsOf<Groups> (width);
    const double scale = VuNeedle::readingGain / parts.channels;
    const auto& frame = chunk.controls[(std::size_t) s];
    const auto& dry = chunk.dry[(std::size_t) s];
    double outSum = 0.0;
    for (int g = 0; g < groups; ++g)
    {
        const Lane d = DSP::load<Lane> (dry.data() + g * width);
        const Lane y = parts.outputStage.process<Lane> (DSP::load<Lane> (decimated + g * width), g * width);
        Lane mixed;
        const Lane result = EngineControls::finishOutput (y, d, frame, mixed);
        for (int i = 0; i < width; ++i)
        {
            outSum += DSP::lane (mixed, i) * scale;
            outputs[g * width + i][start + s] = (Sample) DSP::lane (result, i);
        }
    }
    const double readings[3] = { chunk.inputReading[(std::size_t) s], gainReduction, outSum };
    parts.needle.update (readings, parts.controls.needleSource());
}

template <typename Sample>
void FerrovoxDsp::processBypassed (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept
{
    if (numOutputChannels <= 0 || numSamples <= 0 || ! isPrepared() || parts.channels == 0)
        return;
    idle.leave();
    Bypass::process (parts.dryDelay, parts.channels, numSamples, inputs, outputs);
    repeatFirstChannel (outputs, parts.channels, numOutputChannels, numSamples);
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
    return parts.controls.isPowerOn() ? parts.needle.position() : 0.0;
}

double FerrovoxDsp::getHostMeterValue (int) const noexcept
{
    return 0.0;
}

} // namespace Quill
