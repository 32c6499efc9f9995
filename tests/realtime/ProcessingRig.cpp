/*
 * Drives the product processor as a host would and records, for each measured block, what it did
 * wrong on the audio thread. Construction sets the main bus widths and then calibrates the meter's
 * change gesture. prepare must come before any processing, because it sets the precision and sizes
 * both sample buffers. processOne fills a buffer with noise and runs either processBlock or
 * processBlockBypassed inside the probe's window. It then judges the tally against the meter
 * profiles allowed for that block and appends the result to records, which problems() joins into
 * one report.
 */
#include "ProcessingRig.h"

#include <sstream>
#include <thread>

namespace Quill::Realtime
{

namespace
{
// The meter is looked up by this ID in the value tree state, and both the gesture and processOne's
// before/after reading go through it.
const juce::String meterId ("Gain Reduction");

juce::RangedAudioParameter& meterOf (FerrovoxProcessor& p)
{
    return *p.getValueTreeState().getParameter (meterId);
}

// Replays the four calls that make up a change of the meter inside one measured window. The tally
// is therefore exactly the locks and allocations of those calls.
Tally meterGesture (juce::RangedAudioParameter& meter, float value)
{
    return measure ([&] {
        meter.beginChangeGesture();
        meter.setValue (value);
        meter.sendValueChangedMessageToListeners (value);
        meter.endChangeGesture();
    });
}

// The thread is joined before returning, so captured references stay valid and the caller sees the
// finished run; the probe counts only the thread that holds the window.
template <typename Function>
void onAudioThread (Function&& function)
{
    std::thread audio (std::forward<Function> (function));
    audio.join();
}

} // namespace

MeterGestureLocks calibrateMeterGesture (FerrovoxProcessor& processor)
{
    MeterGestureLocks locks;
    onAudioThread ([&] {
        auto& meter = meterOf (processor);
        // Picks a value on the other side of the middle, so the first gesture surely changes the
        // meter (0.3 gives 0.75) and the second, with the same value, does not; the order of the
        // two calls matters.
        const float other = meter.getValue() < 0.5f ? 0.75f : 0.25f;
        locks.valueChanged = meterGesture (meter, other);
        locks.valueUnchanged = meterGesture (meter, other);
    });
    return locks;
}

// The main buses take their width before anything else; the meter is calibrated on the finished
// processor, whose parameter objects hold the locks.
MeterGestureLocks ProcessingRig::arrange (FerrovoxProcessor& p, int mainChannels)
{
    // Any count but 1 selects stereo; e.g. 2 sets both main buses to stereo.
    const auto set = mainChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    p.setChannelLayoutOfBus (true, 0, set);
    p.setChannelLayoutOfBus (false, 0, set);
    return calibrateMeterGesture (p);
}

// Members are initialised in declaration order, and processor and meterLocks come before owned, so
// arrange uses *processorToUse before it is moved away.
ProcessingRig::ProcessingRig (int mainChannels, SampleType type, Path pathToUse, std::unique_ptr<FerrovoxProcessor> processorToUse)
    : processor (*processorToUse),
      meterLocks (arrange (*processorToUse, mainChannels)),
      owned (std::move (processorToUse)),
      sampleType (type),
      path (pathToUse)
{
}

ProcessingRig::~ProcessingRig() = default;

void ProcessingRig::prepare (double sampleRate, int blockSize)
{
    // The precision is chosen before prepareToPlay, so that the preparation sees the sample type
    // the blocks will use.
    processor.setProcessingPrecision (sampleType == SampleType::twice ? juce::AudioProcessor::doublePrecision
                                                                      : juce::AudioProcessor::singlePrecision);
    processor.prepareToPlay (sampleRate, blockSize);
    // Both buffers get the wider of the input and output counts, so either sample type can be
    // processed without resizing on the audio thread.
    const int channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    floatBuffer.setSize (channels, blockSize);
    doubleBuffer.setSize (channels, blockSize);
}

template <typename Sample>
Tally ProcessingRig::runBlock (juce::AudioBuffer<Sample>& buffer, bool measured)
{
    // Loud enough noise with a slow swell, so that the side-chain works and the gain moves.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, (Sample) (noise.nextFloat() * 1.6f - 0.8f));

    const auto run = [&] {
        if (path == Path::processed)
            processor.processBlock (buffer, midi);
        else
            processor.processBlockBypassed (buffer, midi);
    };

    // Unmeasured blocks run outside any window; the empty tally they return is never judged,
    // because processOne records only measured blocks.
    if (! measured)
    {
        run();
        return {};
    }
    return measure (run);
}

// A bypassed block may take no locks. A racing meter allows either profile. Otherwise the meter
// readings choose the profile, e.g. before 0 and after -3 selects valueChanged.
std::vector<Tally> ProcessingRig::allowedFor (float meterBefore, float meterAfter) const
{
    if (path == Path::bypassed)
        return {};
    if (meterRaces)
        return { meterLocks.valueChanged, meterLocks.valueUnchanged };
    return { meterBefore != meterAfter ? meterLocks.valueChanged : meterLocks.valueUnchanged };
}

void ProcessingRig::processOne (bool measured, const char* when)
{
    auto& meter = meterOf (processor);
    // before is a raw value; after is converted from the normalised value with convertFrom0to1, so
    // both readings compare in the same units.
    const float before = processor.getValueTreeState().getRawParameterValue (meterId)->load();

    const auto tally = sampleType == SampleType::twice ? runBlock (doubleBuffer, measured)
                                                       : runBlock (floatBuffer, measured);
    if (measured)
        records.push_back ({ when, problemsWith (tally, allowedFor (before, meter.convertFrom0to1 (meter.getValue()))) });
}

void ProcessingRig::processMeasured (int numBlocks, const char* when)
{
    // All numBlocks run one after another on a single new thread.
    onAudioThread ([&] {
        for (int i = 0; i < numBlocks; ++i)
            processOne (true, when);
    });
}

void ProcessingRig::processUnmeasured (int numBlocks)
{
    onAudioThread ([&] {
        for (int i = 0; i < numBlocks; ++i)
            processOne (false, "");
    });
}

// The audio thread waits for started, which is set only after step(0) returns, so the first block
// always follows at least one step; steps then repeat until done is seen.
void ProcessingRig::processMeasuredWhile (int numBlocks, const char* when, std::function<void (int)> step)
{
    std::atomic<bool> started { false };
    std::atomic<bool> done { false };
    std::thread audio ([&] {
        while (! started.load())
            std::this_thread::yield();
        for (int i = 0; i < numBlocks; ++i)
            processOne (true, when);
        done = true;
    });

    for (int i = 0; ! done.load(); ++i)
    {
        step (i);
        started = true;
    }
    audio.join();
}

// The number printed counts measured records only, so unmeasured blocks do not shift it.
std::string ProcessingRig::problems() const
{
    std::ostringstream out;
    for (size_t i = 0; i < records.size(); ++i)
        if (! records[i].problems.empty())
            out << "block " << i << " (" << records[i].when << "): " << records[i].problems << "\n";
    return out.str();
}

} // namespace Quill::Realtime
