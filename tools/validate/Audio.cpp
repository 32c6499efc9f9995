/*
 * Helpers for driving a hosted plug-in's audio side: preparing it and waiting for its latency
 * through the message loop, mapping its buses to channel positions in the processBlock buffer,
 * filling those channels with test signals, and scanning the output channels for bad or differing
 * samples. Every signal, scan and record function reads its channels through channelsOfBuses, so
 * only channels that belong to a bus are written or checked. The templated functions are defined
 * here and explicitly instantiated at the end for float and double only, which are the two sample
 * types other files can use.
 */
#include "Audio.h"

#include "Hosting.h"

#include <cmath>
#include <cstring>

namespace Quill::Validate
{

const char* signalName (Signal signal)
{
    switch (signal)
    {
        case Signal::silence: return "silence";
        case Signal::noise: return "noise";
        case Signal::impulses: return "impulses";
        case Signal::fullScaleSine: return "full-scale sine";
    }
    // Reached only for a value outside the four enumerators, for example one cast from an integer.
    return "?";
}

void prepare (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize, bool doublePrecision)
{
    // Precision is changed only when the plug-in supports double; otherwise a request for double
    // precision quietly leaves it in single, and callers must check isUsingDoublePrecision rather
    // than trust the argument.
    if (plugin.supportsDoublePrecisionProcessing())
        plugin.setProcessingPrecision (doublePrecision ? juce::AudioProcessor::doublePrecision
                                                       : juce::AudioProcessor::singlePrecision);
    plugin.prepareToPlay (sampleRate, blockSize);
    pumpMessages (5);
}

void settleLatency (juce::AudioPluginInstance& plugin, int blockSize)
{
    // Chooses the buffer type from the precision actually in effect after prepare, which is single
    // when double was asked of a plug-in without double support.
    if (plugin.isUsingDoublePrecision())
    {
        juce::AudioBuffer<double> buffer (bufferChannels (plugin), blockSize);
        // A newly constructed JUCE AudioBuffer is not zeroed, so the clear is what makes this
        // block silent.
        buffer.clear();
        process (plugin, buffer);
    }
    else
    {
        juce::AudioBuffer<float> buffer (bufferChannels (plugin), blockSize);
        buffer.clear();
        process (plugin, buffer);
    }
    pumpMessages (5);
}

int waitForLatency (juce::AudioPluginInstance& plugin, int expected)
{
    constexpr int longestMilliseconds = 200;
    // Polls in 5 ms steps, at most 40 times by this counter, and stops early once the expected
    // value appears; the caller compares the returned value itself, since a timeout is not
    // reported in any other way.
    for (int waited = 0; plugin.getLatencySamples() != expected && waited < longestMilliseconds; waited += 5)
        pumpMessages (5);
    return plugin.getLatencySamples();
}

int bufferChannels (const juce::AudioProcessor& processor)
{
    // processBlock works in place, so the buffer needs the larger of the two counts: 2 inputs and
    // 6 outputs give a 6-channel buffer.
    return juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
}

namespace
{
std::vector<int> channelsOfBuses (const juce::AudioProcessor& processor, bool isInput, int firstBus, int endBus)
{
    std::vector<int> channels;
    // The end bus is clamped to the real bus count, so asking for bus 0 to 1 of a plug-in with no
    // input buses yields an empty list; each (bus, channel) pair is turned into its processBlock
    // buffer index rather than assuming buses are packed in order.
    for (int bus = firstBus; bus < juce::jmin (endBus, processor.getBusCount (isInput)); ++bus)
        for (int ch = 0; ch < processor.getChannelCountOfBus (isInput, bus); ++ch)
            channels.push_back (processor.getChannelIndexInProcessBlockBuffer (isInput, bus, ch));
    return channels;
}
} // namespace

std::vector<int> mainInputChannels (const juce::AudioProcessor& processor)
{
    return channelsOfBuses (processor, true, 0, 1);
}

std::vector<int> otherInputChannels (const juce::AudioProcessor& processor)
{
    return channelsOfBuses (processor, true, 1, processor.getBusCount (true));
}

std::vector<int> outputChannels (const juce::AudioProcessor& processor)
{
    return channelsOfBuses (processor, false, 0, processor.getBusCount (false));
}

template <typename Sample>
void fillInput (const juce::AudioProcessor& processor, juce::AudioBuffer<Sample>& buffer, Signal signal,
                juce::int64 start, double sampleRate, std::mt19937& rng)
{
    // Clearing first leaves every channel that is neither a main nor another input, such as
    // output-only channels, at zero.
    buffer.clear();
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    const int numSamples = buffer.getNumSamples();
    const auto mainChannels = mainInputChannels (processor);
    for (size_t k = 0; k < mainChannels.size(); ++k)
    {
        Sample* samples = buffer.getWritePointer (mainChannels[k]);
        // Each channel its own frequency and impulse spacing, so that channels cannot be mistaken
        // for one another.
        const double frequency = 997.0 * (double) (k + 1);
        // Channel 0 gets 997 Hz and impulses every 1009 samples, channel 1 gets 1994 Hz and every
        // 1026, channel 2 gets 2991 Hz and every 1043.
        const juce::int64 spacing = 1009 + 17 * (juce::int64) k;
        for (int n = 0; n < numSamples; ++n)
        {
            // The time is absolute, so when the caller advances start by the block size the sine
            // phase and impulse positions run on across blocks without a seam.
            const auto t = start + n;
            switch (signal)
            {
                // Silence leaves the cleared zeros and draws no random numbers, so the generator's
                // sequence depends on which signal is played.
                case Signal::silence: break;
                case Signal::noise: samples[n] = (Sample) noise (rng); break;
                // Impulses of full height 1 fall where the absolute time is a multiple of the
                // spacing, so the first is at t = 0 and for channel 0 the next at 1009.
                case Signal::impulses: samples[n] = t % spacing == 0 ? Sample (1) : Sample (0); break;
                case Signal::fullScaleSine:
                    // Amplitude is the full ±1; time and phase are computed in double even when
                    // Sample is float.
                    samples[n] = (Sample) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) t / sampleRate);
                    break;
            }
        }
    }
    for (const int channel : otherInputChannels (processor))
        for (int n = 0; n < numSamples; ++n)
            buffer.setSample (channel, n, signal == Signal::silence ? Sample (0) : (Sample) (0.25f * noise (rng)));
}

template <typename Sample>
void process (juce::AudioPluginInstance& plugin, juce::AudioBuffer<Sample>& buffer)
{
    // A fresh, empty MIDI buffer on each call, so no events reach the plug-in and any it writes
    // are dropped.
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
}

bool hasBypass (juce::AudioPluginInstance& plugin)
{
    // A null bypass parameter means the format gives the host no bypass switch.
    return plugin.getBypassParameter() != nullptr;
}

void setBypassed (juce::AudioPluginInstance& plugin, bool bypassed)
{
    if (auto* bypass = plugin.getBypassParameter())
        bypass->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
}

std::vector<juce::AudioProcessorParameter*> automatableParameters (juce::AudioPluginInstance& plugin)
{
    std::vector<juce::AudioProcessorParameter*> parameters;
    for (auto* parameter : plugin.getParameters())
        if (parameter != plugin.getBypassParameter() && parameter->isAutomatable())
            parameters.push_back (parameter);
    return parameters;
}

void randomiseParameters (const std::vector<juce::AudioProcessorParameter*>& parameters, std::mt19937& rng, bool notifyHost)
{
    std::uniform_real_distribution<float> value (0.0f, 1.0f);
    for (auto* parameter : parameters)
    {
        // The value is drawn before the branch, so both modes consume the generator identically
        // and a seed gives the same values either way.
        const float v = value (rng);
        if (notifyHost)
            parameter->setValueNotifyingHost (v);
        else
            parameter->setValue (v);
    }
}

template <typename Sample>
std::optional<std::string> findBadOutput (const juce::AudioProcessor& processor, const juce::AudioBuffer<Sample>& buffer,
                                          bool subnormalsToo)
{
    for (const int channel : outputChannels (processor))
    {
        const Sample* samples = buffer.getReadPointer (channel);
        for (int n = 0; n < buffer.getNumSamples(); ++n)
        {
            // Zeros and normal values pass; NaN and infinity always fail, subnormals only when
            // asked.
            const auto kind = std::fpclassify (samples[n]);
            const char* what = kind == FP_NAN                          ? "NaN"
                               : kind == FP_INFINITE                   ? "an infinite value"
                               : kind == FP_SUBNORMAL && subnormalsToo ? "a subnormal value"
                                                                       : nullptr;
            // Returns at the first bad sample, scanning output channels in turn and samples within
            // each, so only one fault is reported per block.
            if (what != nullptr)
                return std::string (what) + " at output channel " + std::to_string (channel) + ", sample "
                       + std::to_string (n) + " of a " + std::to_string (buffer.getNumSamples()) + "-sample block";
        }
    }
    return std::nullopt;
}

template <typename Sample>
double outputPeak (const juce::AudioProcessor& processor, const juce::AudioBuffer<Sample>& buffer)
{
    double peak = 0.0;
    for (const int channel : outputChannels (processor))
        peak = juce::jmax (peak, (double) buffer.getMagnitude (channel, 0, buffer.getNumSamples()));
    return peak;
}

template <typename Sample>
void appendOutput (const juce::AudioProcessor& processor, const juce::AudioBuffer<Sample>& buffer, std::vector<Sample>& record)
{
    for (const int channel : outputChannels (processor))
        record.insert (record.end(), buffer.getReadPointer (channel), buffer.getReadPointer (channel) + buffer.getNumSamples());
}

template <typename Sample>
long firstDifference (const std::vector<Sample>& a, const std::vector<Sample>& b)
{
    const size_t common = juce::jmin (a.size(), b.size());
    for (size_t i = 0; i < common; ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (Sample)) != 0)
            return (long) i;
    // When one record is a prefix of the other the difference is at the end of the shorter: sizes
    // 5 and 7 with equal first five give 5.
    return a.size() == b.size() ? -1 : (long) common;
}

std::string describeSettings (double sampleRate, int blockSize)
{
    // Zero decimal places, so 44100.0 prints as "44100 Hz".
    return juce::String (sampleRate, 0).toStdString() + " Hz, " + std::to_string (blockSize) + "-sample blocks";
}

// Explicit instantiations, so the templates declared in the header link for float and double
// without their bodies being visible.
#define QUILL_VALIDATE_INSTANTIATE(Sample)                                                                         \
    template void fillInput<Sample> (const juce::AudioProcessor&, juce::AudioBuffer<Sample>&, Signal, juce::int64, \
                                     double, std::mt19937&);                                                       \
    template void process<Sample> (juce::AudioPluginInstance&, juce::AudioBuffer<Sample>&);                        \
    template std::optional<std::string> findBadOutput<Sample> (const juce::AudioProcessor&,                        \
                                                               const juce::AudioBuffer<Sample>&, bool);            \
    template double outputPeak<Sample> (const juce::AudioProcessor&, const juce::AudioBuffer<Sample>&);            \
    template void appendOutput<Sample> (const juce::AudioProcessor&, const juce::AudioBuffer<Sample>&,             \
                                        std::vector<Sample>&);                                                     \
    template long firstDifference<Sample> (const std::vector<Sample>&, const std::vector<Sample>&);

QUILL_VALIDATE_INSTANTIATE (float)
QUILL_VALIDATE_INSTANTIATE (double)

} // namespace Quill::Validate
