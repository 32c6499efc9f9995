#pragma once

// Shared by the processor tests: the framework's start-up, an engine that records what the
// processor tells it, a processor that records its own hook, gesture and value listeners.

#include "product/Parameters.h"
#include "product/Processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ProcessorTest
{

struct JuceEnvironment : ::testing::Environment
{
    void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { initialiser.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

// One environment for the whole executable, however many test files include this header.
inline const auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

// ---------------------------------------------------------------------------------------------
// What reached the engine and the processor's hook, in call order.

struct Call
{
    enum Source
    {
        engine,
        hook
    };

    Source source;
    int index;
    float value;

    bool operator== (const Call& other) const
    {
        return source == other.source && index == other.index && value == other.value;
    }
};

inline std::ostream& operator<< (std::ostream& out, const Call& c)
{
    return out << (c.source == Call::engine ? "engine(" : "hook(") << c.index << ", " << c.value << ")";
}

using CallLog = std::vector<Call>;

inline Call toEngine (Quill::Control c, float value) { return { Call::engine, Quill::indexOf (c), value }; }
inline Call toHook (Quill::Control c, float value) { return { Call::hook, Quill::indexOf (c), value }; }

inline std::vector<Call> engineCalls (const CallLog& log)
{
    std::vector<Call> calls;
    for (const auto& c : log)
        if (c.source == Call::engine)
            calls.push_back (c);
    return calls;
}

class RecordingDsp final : public Quill::BaseDsp
{
public:
    RecordingDsp (CallLog& logToUse, double hostMeterValueToReport = 0.0)
        : log (logToUse), hostMeterValue (hostMeterValueToReport)
    {
        latencySamples = 32;
    }

    void prepareToPlay (double newSampleRate, int newBlockSize, int newNumInputChannels, int newNumOutputChannels) override
    {
        sampleRate = newSampleRate;
        blockSize = newBlockSize;
        numInputChannels = newNumInputChannels;
        numOutputChannels = newNumOutputChannels;
    }

    void parameterChanged (int index, float value) override { log.push_back ({ Call::engine, index, value }); }

    void processFloat (int, const float* const*, float* const*) noexcept override { ++processedBlocks; }
    void processDouble (int, const double* const*, double* const*) noexcept override { ++processedBlocks; }
    void processBypassedFloat (int, const float* const*, float* const*) noexcept override { ++bypassedBlocks; }
    void processBypassedDouble (int, const double* const*, double* const*) noexcept override { ++bypassedBlocks; }

    double getMeterValue (int) const noexcept override { return 0.0; }
    double getHostMeterValue (int index) const noexcept override
    {
        hostMeterQueries.push_back (index);
        return hostMeterValue;
    }

    CallLog& log;
    double hostMeterValue;
    int processedBlocks = 0;
    int bypassedBlocks = 0;
    mutable std::vector<int> hostMeterQueries;
};

// The product processor with its hook recorded next to the engine's calls.
class ObservedProcessor final : public Quill::FerrovoxProcessor
{
public:
    ObservedProcessor() { log.reserve (256); }

    RecordingDsp& useRecordingEngine (double hostMeterValue = 0.0)
    {
        auto engine = std::make_unique<RecordingDsp> (log, hostMeterValue);
        auto& ref = *engine;
        setDsp (std::move (engine));
        return ref;
    }

    void parameterChanged (int index, float value) override { log.push_back ({ Call::hook, index, value }); }

    CallLog log;
};

// ---------------------------------------------------------------------------------------------
// Driving the processor.

inline void processBlock (Quill::BaseProcessor& p, int numSamples = 64)
{
    juce::AudioBuffer<float> buffer (juce::jmax (1, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), numSamples);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

inline void processBypassedBlock (Quill::BaseProcessor& p, int numSamples = 64)
{
    juce::AudioBuffer<float> buffer (juce::jmax (1, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), numSamples);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlockBypassed (buffer, midi);
}

// A control's parameter ID as the table gives it.
inline juce::String idOf (Quill::Control c)
{
    const auto id = Quill::infoFor (c).id;
    return juce::String (id.data(), id.size());
}

inline juce::RangedAudioParameter& parameter (Quill::BaseProcessor& p, const juce::String& id)
{
    auto* found = p.getValueTreeState().getParameter (id);
    if (found == nullptr)
        throw std::runtime_error ("no parameter " + id.toStdString());
    return *found;
}

// The raw value the engine would receive: normalised for floats, the choice index for choices.
inline float rawValue (Quill::BaseProcessor& p, const juce::String& id)
{
    return p.getValueTreeState().getRawParameterValue (id)->load();
}

// A raw value away from the control's default (the next choice, or a normalised value), one
// of its own for every control so that two controls mixed up would show.
inline float rawValueAwayFromDefault (const Quill::ControlInfo& info)
{
    if (info.kind == Quill::ControlKind::choice)
        return (float) (((int) info.defaultValue + 1) % info.numChoices);
    // Steps of the golden ratio spread any number of controls over 0.05 to 0.95.
    const auto step = (float) Quill::indexOf (info.control) + 1.0f;
    const float value = 0.05f + 0.9f * (step * 0.618034f - std::floor (step * 0.618034f));
    return value == info.defaultValue ? 1.0f - value : value;
}

inline juce::RangedAudioParameter& parameter (Quill::BaseProcessor& p, Quill::Control c) { return parameter (p, idOf (c)); }
inline float rawValue (Quill::BaseProcessor& p, Quill::Control c) { return rawValue (p, idOf (c)); }

inline std::map<std::string, float> rawValues (Quill::BaseProcessor& p)
{
    std::map<std::string, float> values;
    for (auto* param : p.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (param)->paramID;
        values[id.toStdString()] = rawValue (p, id);
    }
    return values;
}

// ---------------------------------------------------------------------------------------------
// Listening as a host does.

struct HostEvent
{
    enum Kind
    {
        gestureBegin,
        valueChanged,
        gestureEnd
    };

    Kind kind;
    int parameterIndex;
    float value;
};

class HostListener final : public juce::AudioProcessorListener
{
public:
    explicit HostListener (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostListener() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.push_back ({ HostEvent::valueChanged, index, value });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ HostEvent::gestureBegin, index, 0.0f });
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ HostEvent::gestureEnd, index, 0.0f });
    }

    std::vector<HostEvent> eventsFor (int parameterIndex) const
    {
        std::vector<HostEvent> selected;
        for (const auto& e : events)
            if (e.parameterIndex == parameterIndex)
                selected.push_back (e);
        return selected;
    }

    int count (HostEvent::Kind kind, int parameterIndex) const
    {
        int n = 0;
        for (const auto& e : events)
            n += (e.kind == kind && e.parameterIndex == parameterIndex) ? 1 : 0;
        return n;
    }

    juce::AudioProcessor& processor;
    std::vector<HostEvent> events;
};

// Position of a parameter in the host's list.
inline int hostIndex (Quill::BaseProcessor& p, const juce::String& id)
{
    return parameter (p, id).getParameterIndex();
}

// ---------------------------------------------------------------------------------------------
// Saved states.

inline juce::MemoryBlock saveState (Quill::BaseProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restoreState (Quill::BaseProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

inline juce::String xmlTextOf (const juce::MemoryBlock& state)
{
    return juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8, (int) state.getSize() - 9);
}

// The binary envelope around a text's bytes, with the true length unless another is given.
inline juce::MemoryBlock envelope (const std::string& utf8, std::int64_t lengthField = -1)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) (std::uint32_t) (lengthField < 0 ? (std::int64_t) utf8.size() : lengthField));
        out.write (utf8.data(), utf8.size());
        out.writeByte (0);
    }
    return block;
}

inline juce::MemoryBlock envelope (const juce::String& xmlText, std::int64_t lengthField = -1)
{
    return envelope (xmlText.toStdString(), lengthField);
}

inline juce::MemoryBlock envelope (const char* xmlText, std::int64_t lengthField = -1)
{
    return envelope (std::string (xmlText), lengthField);
}

inline juce::String paramElement (const juce::String& id, const juce::String& value)
{
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

} // namespace ProcessorTest
